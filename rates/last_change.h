// The journal's last change of each of many zip codes, by one search of the whole list: a
// lookup of thousands of zip codes starts one statement for their last changes, not one for
// each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rates/store_types.h"

namespace kav::rates {

struct LastChange {
  std::int64_t batch = 0;
  std::string time;  // the batch's time, UTC
};

// The newest journal row of each zip code (code page 850, as zip_changes gives it first),
// none for a zip code without one or in a file without a journal; on the file of the table
// opened under `table`.
std::vector<std::optional<LastChange>> last_changes(store::TableStore& store, int table,
                                                    const std::vector<std::string>& zips);

}  // namespace kav::rates
