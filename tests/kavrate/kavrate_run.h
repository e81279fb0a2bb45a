// kavrate run as a program in a test's folder, for the tests that start it (KAVRATE_PATH).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/harness/redirected_run.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

// A limit generous enough for a whole-state pass or a large import in the sanitizer build.
inline constexpr milliseconds kKavrateTimeout{120000};

// kavrate with the arguments in the folder, the input on standard input and the additions to its
// environment ("NAME=VALUE").
inline RunResult run_kavrate(const TempDir& dir, std::vector<std::string> args,
                             const std::string& input = "",
                             std::vector<std::string> environment = {}) {
  return run_redirected({KAVRATE_PATH, std::move(args), dir.path(), std::move(environment)}, input,
                        kKavrateTimeout);
}

}  // namespace kav::test
