// An export read from the files as it is written, a zip code at a time, so that memory does not
// grow with the tables: a first pass counts the rows and finds what an import would refuse, a
// second writes them. Both within the caller's one unit of work that reads, so they see the
// same rates. Rows come in the text order of the zip codes (the ZipCode index's), each zip
// code's first tax record as write_rate writes it; a row's state, cities and county as
// export_rows gives them, the location records searched only for what the format shows.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "rates/effective_date.h"
#include "rates/jurisdiction_tables.h"
#include "rates/kept_states.h"
#include "rates/rate_export.h"
#include "rates/store_types.h"
#include "rates/work_progress.h"

namespace kav::rates {

struct ExportCheck {
  std::uint64_t rows = 0;
  std::vector<ExportDoubt> doubts;  // in zip code order
  // Each row's first state, when that is what the rows show, for the writing.
  KeptStates states;
};

// kTaxTable's and kLocationTable's rows as `options` export them, counted and checked.
ExportCheck check_stored_export(store::TableStore& store, const ExportOptions& options);

// The parts of each row's rate (ExportOptions::split, parts), by the jurisdictions' rates in
// force on the day: those of the zip code's first stack that add up to its rate.
struct ExportParts {
  JurisdictionRates jurisdictions;
  Date day;
  std::uint64_t whole = 0;  // rows written whole, no stack adding up to their rate
};

// Writes them, each row with its parts when `parts` is given, after `check` of the same rates
// in the same unit of work with the same options: its count for the progress, its states
// taken as the rows are written. The count written.
std::uint64_t write_stored_export(store::TableStore& store, const ExportOptions& options,
                                  std::ostream& out, ExportCheck& check,
                                  WorkProgress* progress = nullptr, ExportParts* parts = nullptr);

}  // namespace kav::rates
