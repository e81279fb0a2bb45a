// The check of a date on the command line, made while the command line is read so that a bad
// date is a wrong command line (status 2) with the reason: the calendar's own, by the rates'
// reading of dates.
#pragma once

#include <CLI/CLI.hpp>

namespace kav::kavrate {

// YYYY-MM-DD, a day the calendar has (not 2027-02-30).
extern const CLI::Validator kDate;

// As kDate, or a UTC time YYYY-MM-DDTHH:MM:SSZ as the journal writes its batches' times.
extern const CLI::Validator kDateOrUtcTime;

}  // namespace kav::kavrate
