#include "console/output_buffer.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace kav::console {

namespace {

constexpr std::int64_t kFlushIntervalMs = 50;
constexpr std::size_t kLargeBuffer = 64 * 1024;

// Milliseconds on the coarse monotonic clock: read at every print during long work, and its
// few milliseconds of resolution are plenty for a 50 ms interval.
std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd), last_flush_ms_(now_ms()) {}

void OutputBuffer::flush() {
  write_held();
  last_flush_ms_ = now_ms();
  std::size_t written = 0;
  while (error_ == 0 && written < data_.size()) {
    const ssize_t n = write(fd_, data_.data() + written, data_.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd wait{fd_, POLLOUT, 0};
      poll(&wait, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write of nothing sets no errno: it is an I/O error like any other.
      error_ = n < 0 ? errno : EIO;
    }
  }
  data_.clear();
}

void OutputBuffer::flush_if_due() {
  if (data_.empty() && !held_) return;
  if (data_.size() >= kLargeBuffer || now_ms() - last_flush_ms_ >= kFlushIntervalMs) {
    flush();
  }
}

}  // namespace kav::console
