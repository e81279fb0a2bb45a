// An export read from the files as it is written, a slice of zip codes at a time, so that
// memory does not grow with the tables: one reading within the caller's unit of work writes
// the rows and finds those an import would refuse, and the caller keeps what was written only
// when it takes those. Rows come in the text order of the zip codes (the ZipCode index's), each
// zip code's first tax record as write_rate writes it; a row's state, cities and county as
// export_rows gives them, the location records searched only for what the format shows.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "rates/effective_date.h"
#include "rates/jurisdiction_tables.h"
#include "rates/rate_export.h"
#include "rates/store_types.h"
#include "rates/work_progress.h"

namespace kav::rates {

struct ExportCheck {
  std::uint64_t rows = 0;
  std::vector<ExportDoubt> doubts;  // in zip code order
};

// The parts of each row's rate (ExportOptions::split, parts), by the jurisdictions' rates in
// force on the day: those of the zip code's first stack that add up to its rate.
struct ExportParts {
  JurisdictionRates jurisdictions;
  Date day;
  std::uint64_t whole = 0;  // rows written whole, no stack adding up to their rate
};

// Writes kTaxTable's and kLocationTable's rows as `options` export them, each with its parts
// when `parts` is given; the rows written, counted and checked. The progress counts them
// against the tax table's records.
ExportCheck write_stored_export(store::TableStore& store, const ExportOptions& options,
                                std::ostream& out, WorkProgress* progress = nullptr,
                                ExportParts* parts = nullptr);

}  // namespace kav::rates
