// Pending changes as the schedule and pending commands show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavrate/report.h"
#include "rates/effective_date.h"
#include "rates/pending_changes.h"

namespace kav::kavrate {

// One row a change: id, effective, kind, target, change, login, time, status, batch; the
// status of a change still pending whose day has come by today is "overdue".
Report pending_report(const std::vector<rates::PendingChange>& changes, rates::Date today);

// "change 3", "changes 3, 4 and 5".
std::string change_list(const std::vector<std::int64_t>& ids);

}  // namespace kav::kavrate
