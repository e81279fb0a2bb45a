// Repeated-run tests (kills at spread moments, races at spread delays) take their count from
// an environment variable, with a small default for CI, and their moments from a seed that is
// printed so that a run can be repeated.
#pragma once

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace kav::test {

inline int repeat_count(const char* variable, int ci_default) {
  const char* text = std::getenv(variable);
  return text != nullptr && *text != '\0' ? std::atoi(text) : ci_default;
}

// A random source from KAV_SEED or a fresh seed, named in the output with the test's name.
inline std::mt19937 seeded_random(const std::string& what) {
  const char* text = std::getenv("KAV_SEED");
  const auto seed = text != nullptr && *text != '\0' ? static_cast<unsigned>(std::atoll(text))
                                                     : std::random_device{}();
  std::cout << "[ repeats  ] " << what << ": seed " << seed << " (KAV_SEED=" << seed
            << " repeats the moments)" << std::endl;
  return std::mt19937(seed);
}

}  // namespace kav::test
