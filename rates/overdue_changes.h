// Scheduled changes whose day has come but which no apply-due has applied: until one runs, the
// tax table does not hold the rates in force, and every reader of rates says so.
#pragma once

#include <string>

#include "rates/pending_changes.h"

namespace kav::rates {

// The overdue changes of a file are its due_changes by today.

// Whether the change is pending and its day has come.
bool is_overdue(const PendingChange& change, Date today);

// "change 4 is due since 2027-01-01 and not applied: run kavrate apply-due".
std::string overdue_note(const PendingChange& change);

}  // namespace kav::rates
