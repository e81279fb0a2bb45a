// Standard output as part of a run's result: a write to it that fails (a full disk, a pipe
// whose reader has gone) is a failure of the run, reported on standard error with status 255,
// never lost in silence.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kav {

// A write to a pipe whose reader has gone fails from now on (EPIPE) instead of ending the
// program by SIGPIPE, so that the run can say so.
void fail_writes_to_closed_pipes();

// "<program>: standard output could not be written: <reason>" on standard error.
void report_output_error(std::string_view program, int error);

// Held by a program's main for its whole run: std::cout writes straight to the descriptor and
// keeps the number of the first write that failed, which the C stream does not; writes to a
// closed pipe fail (fail_writes_to_closed_pipes).
class StandardOutput {
 public:
  explicit StandardOutput(std::string_view program);
  // Flushes what is left and gives std::cout its own buffer back.
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Flushes std::cout and the C stream: the run's own status when all of it was written, else
  // 255 after report_output_error.
  int status(int run_status);

 private:
  class Buffer;
  std::string program_;
  std::unique_ptr<Buffer> buffer_;
  std::streambuf* previous_;
};

}  // namespace kav
