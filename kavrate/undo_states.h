// What an undo puts back and removes, state by state, for the question asked before it.
#pragma once

#include <string>
#include <vector>

#include "kavrate/report.h"
#include "rates/pass_progress.h"
#include "rates/rate_files.h"

namespace kav::kavrate {

// "TX: 2,451 tax records put back, 12 removed, 0 added", one line a state in the order of the
// state codes, each zip code under the state of its first location record; zip codes the
// location table lacks last, under "not in the location table". Counts as the format writes them.
std::vector<std::string> undo_by_state(rates::RateFiles& files,
                                       const std::vector<rates::RateRow>& rows, Format format);

}  // namespace kav::kavrate
