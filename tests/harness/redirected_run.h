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

// As run_redirected, with standard output sent where writes to it fail instead of collected:
// to an existing file that the child opens for writing and never creates (such as /dev/full),
// or, for an empty name, into a pipe whose reader has gone. The result's `out` stays empty.
RunResult run_output_to(const Launch& launch, const std::string& target,
                        std::string_view input = {}, milliseconds timeout = kDefaultTimeout,
                        std::source_location where = std::source_location::current());

}  // namespace kav::test
