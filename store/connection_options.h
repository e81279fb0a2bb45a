// How a connection waits for a file that another program holds: the busy timeout, the one wait
// of every program and tool before it reports "Database file is locked by another program".
#pragma once

#include <chrono>

namespace kav::store {

// Long enough for another program's short writes, and for the pack tool to finish on a small
// file, before the operator is told the file is locked.
inline constexpr std::chrono::milliseconds kProgramBusyTimeout{5000};

// The most KAV_BUSY_TIMEOUT_MS may ask for: ten minutes.
inline constexpr std::chrono::milliseconds kLongestBusyTimeout{600'000};

struct ConnectionOptions {
  std::chrono::milliseconds busy_timeout = kProgramBusyTimeout;
};

// The options of a program's connections: kProgramBusyTimeout, or KAV_BUSY_TIMEOUT_MS when it
// is set (so that the tests that hold a lock on a program need not wait five seconds for each
// report). Its value must be a whole number of milliseconds, digits only, up to
// kLongestBusyTimeout; any other is a failure that names the variable, since a wait taken from
// a mistyped value would be a wait nobody asked for.
ConnectionOptions program_connection_options();

}  // namespace kav::store
