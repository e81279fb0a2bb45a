#include "tests/harness/held_clock.h"

#include <cstdlib>

namespace kav::test {

std::vector<std::string> held_clock(std::string_view moment) {
  std::vector<std::string> settings = {
      std::string("LD_PRELOAD=") + FAKETIME_LIBRARY,
      "FAKETIME=@" + std::string(moment),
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
