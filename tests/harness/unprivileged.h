// Programs that tests running as root start as the unprivileged user "nobody", so that file
// permissions hold for them.
#pragma once

#include <string>

namespace kav::test {

inline constexpr unsigned kNobody = 65534;

// A path of the program that "nobody" can execute. The build tree may lie below a folder only
// root may enter (a clone in /root or in a mode-0700 temporary folder), so the program is
// copied once into a folder everyone can reach, removed when the test program ends.
std::string reachable_program(const std::string& path);

// The addition to a program's environment that runs it on the real clock: a suite run under
// libfaketime (scripts/test) shares its clock through memory only its own user may open, and
// libfaketime ends a program of another user that cannot open it. The programs run as "nobody"
// check permissions, never days.
inline constexpr const char* kRealClock = "LD_PRELOAD=";

}  // namespace kav::test
