// Standard output through std::cout as part of a run's result, for the programs that write
// their reports through it.
#pragma once

#include <iosfwd>
#include <memory>
#include <string_view>

#include "common/standard_output.h"

namespace kav {

// Held by a program's main for its whole run: std::cout writes straight to the descriptor and
// keeps the number of the first write that failed, which the C stream does not; the C stream
// and closed pipes as StandardOutput has them.
class StreamOutput {
 public:
  explicit StreamOutput(std::string_view program);
  // Flushes what is left and gives std::cout its own buffer back.
  ~StreamOutput();
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // Flushes std::cout and the C stream: the run's own status when all of it was written, else
  // 255 after report_output_error.
  int status(int run_status);

 private:
  class Buffer;
  StandardOutput standard_;
  std::unique_ptr<Buffer> buffer_;
  std::streambuf* previous_;
};

}  // namespace kav
