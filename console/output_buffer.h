// The console's output: one append buffer written in few system calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kav::console {

class OutputBuffer {
 public:
  explicit OutputBuffer(int fd);

  void append(std::string_view bytes) {
    write_held();
    data_.append(bytes);
  }
  void append(char c) {
    write_held();
    data_ += c;
  }

  // Output held back: `write` appends it, run once just before the next append or flush after
  // hold(), so that what a later report replaces before then is never sent.
  void set_held_writer(std::function<void()> write) { held_writer_ = std::move(write); }
  void hold() { held_ = true; }
  void write_held() {
    if (!held_) return;
    held_ = false;
    held_writer_();
  }

  // Writes everything buffered. A descriptor that fails (a full disk, a pipe closed, a terminal
  // gone) takes no more output; the failure is kept for the end of the run.
  void flush();
  // The error number of the write that failed; 0 while every write has succeeded.
  int error() const { return error_; }
  // Flushes when the last flush is 50 ms old or much is buffered, so that progress printed
  // during long work stays live.
  void flush_if_due();

 private:
  int fd_;
  int error_ = 0;
  bool held_ = false;
  std::function<void()> held_writer_;
  std::string data_;
  std::int64_t last_flush_ms_;  // on the coarse monotonic clock
};

}  // namespace kav::console
