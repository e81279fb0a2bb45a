// The programs' one reading of the time of day, and the time zone whose calendar turns it into
// a day. Every date and stamp they write or compare comes from here, so a run's idea of "now"
// has one source, which a test holds with libfaketime.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kav {

using Moment = std::chrono::system_clock::time_point;

// The current moment of the system's real-time clock.
Moment clock_now();

// The time zone the program runs in, as TZ would name it: TZ itself when set, else the
// machine's zone (/etc/timezone, or the zone /etc/localtime links to); none when neither names
// one.
std::optional<std::string> running_zone();

// From now on the program's local calendar is the zone's: TZ names it, and the C library reads
// its file at the next tzset (the local date calls one before localtime_r).
void use_zone(const std::string& zone);

}  // namespace kav
