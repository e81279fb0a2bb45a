// The short lock wait of the tests that hold a file against a program: the programs they start
// (KAV_BUSY_TIMEOUT_MS in their environment), and the stores they open themselves, wait this long
// for another program's lock before they report it, rather than an operator's five seconds. The
// reports and what stays written are the same; only the wait before them is shorter.
#pragma once

#include <chrono>
#include <string>

namespace kav::test {

inline constexpr std::chrono::milliseconds kShortLockWait{200};

// The setting for a program's environment (Launch::environment).
inline std::string short_lock_wait_setting() {
  return "KAV_BUSY_TIMEOUT_MS=" + std::to_string(kShortLockWait.count());
}

}  // namespace kav::test
