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

#include "rates/layer.h"
#include "rates/rate_export.h"
#include "rates/work_progress.h"
#include "store/table_store.h"

namespace kav::rates {

struct ExportCheck {
  std::uint64_t rows = 0;
  std::vector<ExportDoubt> doubts;  // in zip code order
};

// kTaxTable's and kLocationTable's rows as `options` export them, counted and checked.
ExportCheck check_stored_export(store::TableStore& store, const ExportOptions& options);

// Writes them; `total` is the count the check gave, for the progress. The count written.
std::uint64_t write_stored_export(store::TableStore& store, const ExportOptions& options,
                                  std::ostream& out, std::uint64_t total,
                                  WorkProgress* progress = nullptr);

}  // namespace kav::rates
