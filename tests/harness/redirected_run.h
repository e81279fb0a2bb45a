// Running a program with standard input from a text and its output captured.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "tests/harness/launch.h"

namespace kav::test {

// A run with redirected input and output, for tests that need only the logic.
struct RunResult {
  int status;  // exit status, or 128 + the signal
  std::string out;
  std::string err;
};
RunResult run_redirected(const Launch& launch, std::string_view input,
                         milliseconds timeout = kDefaultTimeout,
                         std::source_location where = std::source_location::current());

}  // namespace kav::test
