// Standard output as part of a run's result: a write to it that fails (a full disk, a pipe
// whose reader has gone) is a failure of the run, reported on standard error with status 255,
// never lost in silence.
#pragma once

#include <optional>
#include <string_view>

namespace kav {

// The exit status of a run whose output was lost.
inline constexpr int kOutputLostStatus = 255;

// A write to a pipe whose reader has gone fails from now on (EPIPE) instead of ending the
// program by SIGPIPE, so that the run can say so. Called first by every program.
void fail_writes_to_closed_pipes();

// Flushes the C++ and the C streams of standard output: the error number of a write to it
// that failed at any time of the run (0 when the failure is known but its number was not
// kept); nothing when all of it reached its file.
std::optional<int> standard_output_error();

// "<program>: standard output could not be written: <reason>" on standard error (without the
// reason for 0).
void report_output_error(std::string_view program, int error);

// The run's own status, or kOutputLostStatus after the report when standard output failed.
int status_with_output(std::string_view program, int status);

}  // namespace kav
