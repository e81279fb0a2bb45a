// What may be scheduled: a change for a day to come that changes something. A day that is not
// the first of a calendar quarter is allowed, with a note, since a few states and special
// districts do change rates on other days.
#pragma once

#include <optional>
#include <string>

#include "rates/effective_date.h"
#include "rates/rate_change.h"

namespace kav::rates {

// Why the change cannot be scheduled for the day: a day before today, or a change that reads
// as zero (empty, no digits, or 0 itself). None when it can.
std::optional<std::string> schedule_refusal(Date effective, Date today, std::string_view change);

// The note for a day that is not the first of a calendar quarter; none for one that is.
std::optional<std::string> schedule_note(Date effective);

}  // namespace kav::rates
