// The rates of states or of a state's counties as kavrate report shows them.
#pragma once

#include <vector>

#include "kavrate/report.h"
#include "rates/area_tally.h"

namespace kav::kavrate {

// One row an area: state (and county, with `counties`), zips, no_rate, lowest, median,
// highest, shared, pending, due.
Report area_report(const std::vector<rates::AreaRow>& rows, bool counties);

}  // namespace kav::kavrate
