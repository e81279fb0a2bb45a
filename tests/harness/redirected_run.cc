#include "tests/harness/redirected_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kav::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    throw TestStopped("pipe failed");
  }
  return {fds[0], fds[1]};
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Appends what the descriptor has to the text; closes it at its end.
void drain(int& fd, std::string& text) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    close_fd(fd);
  }
}

// Standard output collected (no target), sent to a file, or into a pipe without a reader.
RunResult run_with(const Launch& launch, const std::string* output_target, std::string_view input,
                   milliseconds timeout, std::source_location where) {
  const PreparedExec exec(launch);
  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE_AT(where.file_name(), where.line()) << "fork: " << std::strerror(errno);
    throw TestStopped("fork failed");
  }
  if (child == 0) {
    dup2(in.read, 0);
    if (output_target == nullptr || output_target->empty()) {
      dup2(out.write, 1);
    } else {
      const int target = open(output_target->c_str(), O_WRONLY | O_CLOEXEC);
      if (target < 0 || dup2(target, 1) < 0) _exit(127);
    }
    dup2(err.write, 2);
    exec.run_in_child();
  }
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  // The child's copy of the reading end closes at its exec, so no one is left to read.
  if (output_target != nullptr) close_fd(out.read);
  // The input is written while the output is read, so neither side can block the other.
  signal(SIGPIPE, SIG_IGN);
  fcntl(in.write, F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) close_fd(in.write);

  RunResult result{-1, {}, {}};
  const auto deadline = Clock::now() + timeout;
  while (out.read >= 0 || err.read >= 0) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      close_fd(in.write);
      close_fd(out.read);
      close_fd(err.read);
      ADD_FAILURE_AT(where.file_name(), where.line())
          << launch.program << " did not end in time; output so far:\n"
          << result.out << "\nerrors so far:\n"
          << result.err;
      throw TestStopped("run_redirected timed out");
    }
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
    if (fds[0].revents != 0) drain(out.read, result.out);
    if (fds[1].revents != 0) drain(err.read, result.err);
    if (fds[2].revents != 0) {
      const ssize_t n = write(in.write, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A program that ends without reading all its input closes the pipe: that is its
      // business, the rest is dropped.
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close_fd(in.write);
      }
    }
  }
  close_fd(in.write);
  int wait_status = 0;
  while (waitpid(child, &wait_status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      ADD_FAILURE_AT(where.file_name(), where.line())
          << launch.program << " closed its output but did not end in time";
      throw TestStopped("run_redirected timed out");
    }
    usleep(2000);
  }
  result.status = exit_status(wait_status);
  return result;
}

}  // namespace

RunResult run_redirected(const Launch& launch, std::string_view input, milliseconds timeout,
                         std::source_location where) {
  return run_with(launch, nullptr, input, timeout, where);
}

RunResult run_output_to(const Launch& launch, const std::string& target, std::string_view input,
                        milliseconds timeout, std::source_location where) {
  return run_with(launch, &target, input, timeout, where);
}

}  // namespace kav::test
