#include "common/stream_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace kav {

// A buffer written to a descriptor in few system calls, keeping the first failure.
class StreamOutput::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd) { setp(data_, data_ + sizeof data_); }

  // The error number of the write that failed; 0 while every write has succeeded.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* next = pbase();
    while (error_ == 0 && next < pptr()) {
      const ssize_t n = ::write(fd_, next, static_cast<std::size_t>(pptr() - next));
      if (n > 0) {
        next += n;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd wait{fd_, POLLOUT, 0};
        ::poll(&wait, 1, -1);
      } else if (n < 0 && errno != EINTR) {
        error_ = errno;
      } else if (n == 0) {
        error_ = EIO;  // a write of nothing sets no errno
      }
    }
    setp(data_, data_ + sizeof data_);
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  char data_[8192];
};

StreamOutput::StreamOutput(std::string_view program)
    : standard_(program),
      buffer_(std::make_unique<Buffer>(STDOUT_FILENO)),
      previous_(std::cout.rdbuf(buffer_.get())) {}

StreamOutput::~StreamOutput() {
  std::cout.flush();
  std::cout.rdbuf(previous_);
}

int StreamOutput::status(int run_status) {
  std::cout.flush();
  return standard_.status(run_status, buffer_->error());
}

}  // namespace kav
