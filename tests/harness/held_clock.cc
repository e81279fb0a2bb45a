#include "tests/harness/held_clock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace kav::test {
namespace {

using namespace std::chrono;

sys_seconds utc_moment(std::string_view text) {
  int y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "%d-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6)
    throw std::invalid_argument("not a moment YYYY-MM-DD HH:MM:SS: " + copy);
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// The real time, asked of the kernel itself: the test may run under a clock of libfaketime's
// too (scripts/test runs the suite so), which the C library's clock calls would return.
sys_seconds real_now() {
  timespec now{};
  syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
  return sys_seconds{seconds{now.tv_sec}};
}

}  // namespace

std::vector<std::string> held_clock(std::string_view moment) {
  // An offset from the real clock, not a start time: libfaketime reads a start time in the
  // program's time zone, which the program may change before it first asks the time.
  const auto offset = (utc_moment(moment) - real_now()).count();
  std::vector<std::string> settings = {
      std::string("LD_PRELOAD=") + FAKETIME_LIBRARY,
      "FAKETIME=" + std::string(offset < 0 ? "" : "+") + std::to_string(offset),
      "FAKETIME_DONT_FAKE_MONOTONIC=1",
  };
  // The sanitizers' runtime wants to be the first library loaded; the clock's library comes
  // before it, which changes nothing the sanitizers check.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr ? std::string(asan) + ":" : std::string();
  settings.push_back("ASAN_OPTIONS=" + options + "verify_asan_link_order=0");
  return settings;
}

std::vector<std::string> held_clock(std::string_view moment, std::vector<std::string> others) {
  std::vector<std::string> settings = held_clock(moment);
  settings.insert(settings.end(), others.begin(), others.end());
  return settings;
}

}  // namespace kav::test
