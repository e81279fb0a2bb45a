// Standard output as part of a run's result: a write to it that fails (a full disk, a pipe
// whose reader has gone) is a failure of the run, reported on standard error with status 255,
// never lost in silence.
#pragma once

#include <string>
#include <string_view>

namespace kav {

// A write to a pipe whose reader has gone fails from now on (EPIPE) instead of ending the
// program by SIGPIPE, so that the run can say so.
void fail_writes_to_closed_pipes();

// "<program>: standard output could not be written: <reason>" on standard error.
void report_output_error(std::string_view program, int error);

// Held by a program's main for its whole run: writes to a closed pipe fail
// (fail_writes_to_closed_pipes), and the C stream's failures are the run's. A program that
// writes through std::cout holds a StreamOutput (stream_output.h) instead; one that does not
// starts without the C++ streams' set-up.
class StandardOutput {
 public:
  explicit StandardOutput(std::string_view program);
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Flushes the C stream: the run's own status when all of it was written, else 255 after
  // report_output_error.
  int status(int run_status) { return status(run_status, 0); }
  // The same after an earlier failed write of another stream (its error number, 0 for none),
  // which is the one reported.
  int status(int run_status, int earlier_error);

 private:
  std::string program_;
};

}  // namespace kav
