// Pending changes as the schedule, pending and cancel commands show them.
#pragma once

#include <vector>

#include "kavrate/report.h"
#include "rates/effective_date.h"
#include "rates/pending_changes.h"

namespace kav::rate {

// One row a change: id, effective, kind, target, change, login, time, status, batch.
Report pending_report(const std::vector<rates::PendingChange>& changes);

// A date option's value read as an ISO date; false, with the problem, for any other text.
bool read_date_option(const std::string& text, rates::Date& date, std::string& problem);

}  // namespace kav::rate
