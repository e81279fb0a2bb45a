// Repeated-run tests (kills at spread moments, races at spread delays) take their count from
// an environment variable (env_number), with a small default for CI, and their moments from a
// seed that is printed so that a run can be repeated.
#pragma once

#include <iostream>
#include <random>
#include <string>

#include "tests/harness/run_checks.h"

namespace kav::test {

// A random source from KAV_SEED or a fresh seed, named in the output with the test's name.
inline std::mt19937 seeded_random(const std::string& what) {
  const unsigned seed = env_seed("KAV_SEED");
  std::cout << "[ repeats  ] " << what << ": seed " << seed << " (KAV_SEED=" << seed
            << " repeats the moments)" << std::endl;
  return std::mt19937(seed);
}

}  // namespace kav::test
