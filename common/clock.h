// The programs' one reading of the time of day. Every date and stamp they write or compare comes
// from here, so a run's idea of "now" has one source, which a test holds with libfaketime.
#pragma once

#include <chrono>

namespace kav {

using Moment = std::chrono::system_clock::time_point;

// The current moment of the system's real-time clock.
Moment clock_now();

}  // namespace kav
