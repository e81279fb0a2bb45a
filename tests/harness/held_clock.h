// A clock held for the programs a test starts: the test names the moment the programs take as
// now, so that what it checks holds on any real day. libfaketime's clock is set that far from
// the real one and runs on from there; the monotonic clock, by which the harness and the
// programs time their waits, stays the real one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kav::test {

// Additions to a Launch's environment for a moment written "YYYY-MM-DD HH:MM:SS" in UTC,
// whatever time zone the program runs in; made just before the program starts.
std::vector<std::string> held_clock(std::string_view moment);

// The additions above followed by the others.
std::vector<std::string> held_clock(std::string_view moment, std::vector<std::string> others);

}  // namespace kav::test
