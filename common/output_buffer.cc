#include "common/output_buffer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kav {

namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(50);
constexpr std::size_t kLargeBuffer = 64 * 1024;

}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd), last_flush_(std::chrono::steady_clock::now()) {}

void OutputBuffer::flush() {
  last_flush_ = std::chrono::steady_clock::now();
  std::size_t written = 0;
  while (!broken_ && written < data_.size()) {
    const ssize_t n = write(fd_, data_.data() + written, data_.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd wait{fd_, POLLOUT, 0};
      poll(&wait, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      broken_ = true;
    }
  }
  data_.clear();
}

void OutputBuffer::flush_if_due() {
  if (data_.empty()) return;
  if (data_.size() >= kLargeBuffer ||
      std::chrono::steady_clock::now() - last_flush_ >= kFlushInterval) {
    flush();
  }
}

}  // namespace kav
