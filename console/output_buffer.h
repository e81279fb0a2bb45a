// The console's output: one append buffer written in few system calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/layer.h"

namespace kav::console {

class OutputBuffer {
 public:
  explicit OutputBuffer(int fd);

  void append(std::string_view bytes) { data_.append(bytes); }
  void append(char c) { data_ += c; }

  // Writes everything buffered. A descriptor that fails (terminal gone, pipe closed) takes no
  // more output: there is no one left to tell.
  void flush();
  // Flushes when the last flush is 50 ms old or much is buffered, so that progress printed
  // during long work stays live.
  void flush_if_due();

 private:
  int fd_;
  bool broken_ = false;
  std::string data_;
  std::int64_t last_flush_ms_;  // on the coarse monotonic clock
};

}  // namespace kav::console
