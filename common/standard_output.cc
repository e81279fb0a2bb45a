#include "common/standard_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace kav {

namespace {

constexpr int kOutputLostStatus = 255;

}  // namespace

// A buffer written to a descriptor in few system calls, keeping the first failure.
class StandardOutput::Buffer : public std::streambuf {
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

void fail_writes_to_closed_pipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

void report_output_error(std::string_view program, int error) {
  std::fprintf(stderr, "%.*s: standard output could not be written: %s\n",
               static_cast<int>(program.size()), program.data(), std::strerror(error));
}

StandardOutput::StandardOutput(std::string_view program)
    : program_(program),
      buffer_(std::make_unique<Buffer>(STDOUT_FILENO)),
      previous_(std::cout.rdbuf(buffer_.get())) {
  fail_writes_to_closed_pipes();
}

StandardOutput::~StandardOutput() {
  std::cout.flush();
  std::cout.rdbuf(previous_);
}

int StandardOutput::status(int run_status) {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  // The C stream's first failure is only marked; a failing flush has its number.
  const int stdio_error = errno != 0 ? errno : EIO;
  const int error = buffer_->error() != 0 ? buffer_->error() : flushed ? 0 : stdio_error;
  if (error == 0) return run_status;
  report_output_error(program_, error);
  return kOutputLostStatus;
}

}  // namespace kav
