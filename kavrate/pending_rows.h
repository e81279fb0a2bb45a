// Pending changes as the schedule and pending commands show them.
#pragma once

#include <vector>

#include "kavrate/report.h"
#include "rates/effective_date.h"
#include "rates/pending_changes.h"

namespace kav::rate {

// One row a change: id, effective, kind, target, change, login, time, status, batch.
Report pending_report(const std::vector<rates::PendingChange>& changes);

}  // namespace kav::rate
