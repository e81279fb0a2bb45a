// How many zip codes each state has in the location table, as LocationTable::zips_in_state
// counts them, by one reading of every record's zip code and state in the table's own order
// rather than a reading of every zip code for each state.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store/table_store.h"

namespace kav::rates {

// Each state (code page 850, as first met) with its count of zip codes.
using StateCounts = std::vector<std::pair<std::string, int>>;

// Of kLocationTable: each zip code counted once for each of its states, those of its prefix
// when its records name none.
StateCounts count_state_zips(store::TableStore& store);

}  // namespace kav::rates
