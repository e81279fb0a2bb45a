// Scheduled changes whose day has come but which no apply-due has applied yet: a write to zip
// codes they also change would be overwritten, or put out of order, when they are applied.
#pragma once

#include <string>
#include <vector>

#include "rates/effective_date.h"
#include "rates/store_types.h"

namespace kav::rates {

// One warning for each change due by `today` and still pending that would write some of the
// zip codes: "change 4 is due since 2027-01-01 and not applied; it also writes 12 of these zip
// codes (kavrate apply-due applies it)". Works outside a unit of work, writing nothing.
std::vector<std::string> due_warnings(store::TableStore& store, Date today,
                                      std::vector<std::string> zips);

}  // namespace kav::rates
