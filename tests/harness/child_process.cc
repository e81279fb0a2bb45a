#include "tests/harness/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/harness/unprivileged.h"

namespace kav::test {

namespace {

using Clock = std::chrono::steady_clock;

void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    throw TestStopped("pipe failed");
  }
}

// The launch with the program at a path "nobody" can execute when the run drops root, and on
// the real clock (unprivileged.h).
Launch launch_for(const ChildOptions& options, bool drop_root) {
  Launch launch = options.launch;
  if (drop_root) {
    launch.program = reachable_program(launch.program);
    launch.environment.push_back(kRealClock);
  }
  return launch;
}

}  // namespace

// Reads the program's output on a thread of its own, so that a program writing a lot never
// blocks on a full pipe while the test waits for something else.
struct ChildProcess::Collector {
  explicit Collector(int fd) : fd(fd), thread([this] { run(); }) {}
  ~Collector() {
    thread.join();
    close(fd);
  }

  void run() {
    char buffer[8192];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(mutex);
      if (n <= 0) {
        closed = true;
        changed.notify_all();
        return;
      }
      text.append(buffer, static_cast<std::size_t>(n));
      changed.notify_all();
    }
  }

  int fd;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::string text;
  bool closed = false;
  std::thread thread;
};

ChildProcess::ChildProcess(const ChildOptions& options) : time_limit_(options.time_limit) {
  const bool drop_root = options.unprivileged && geteuid() == 0;
  const PreparedExec exec(launch_for(options, drop_root));

  int input[2];
  int output[2] = {-1, -1};
  make_pipe(input);
  if (options.collect_output) make_pipe(output);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    throw TestStopped("fork failed");
  }
  if (pid_ == 0) {
    const int out = options.collect_output ? output[1] : null_fd;
    dup2(input[0], 0);
    dup2(out, 1);
    dup2(out, 2);
    PreparedExec::reset_signals_in_child();
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      signal(SIGXFSZ, SIG_IGN);
    }
    if (drop_root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(126);
    exec.exec_in_child();
  }
  close(input[0]);
  close(null_fd);
  input_fd_ = input[1];
  if (options.collect_output) {
    close(output[1]);
    collector_ = std::make_unique<Collector>(output[0]);
  }
  // A program that ends without reading its input must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  write_input(options.input);
  if (!options.keep_input_open) close_input();
}

ChildProcess::~ChildProcess() {
  if (running()) kill_now();
  close_input();
}

void ChildProcess::write_input(std::string_view bytes) {
  while (!bytes.empty() && input_fd_ >= 0) {
    const ssize_t n = write(input_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program has gone; the rest is of no use to it
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ChildProcess::close_input() {
  if (input_fd_ >= 0) close(input_fd_);
  input_fd_ = -1;
}

bool ChildProcess::running() {
  if (status_) return false;
  int wait_status = 0;
  if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
    status_ = exit_status(wait_status);
    return false;
  }
  return true;
}

void ChildProcess::kill_now() {
  if (status_) return;
  kill(pid_, SIGKILL);
  int wait_status = 0;
  while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
  }
  status_ = exit_status(wait_status);
}

int ChildProcess::wait(std::optional<milliseconds> timeout) {
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  while (running()) {
    if (Clock::now() >= deadline) {
      kill_now();
      ADD_FAILURE() << "the program did not end in time; output so far:\n" << output();
      throw TestStopped("the program did not end in time");
    }
    usleep(2000);
  }
  // The output is complete once the program's end has closed the pipe.
  if (collector_) {
    std::unique_lock lock(collector_->mutex);
    const auto closed = [&] { return collector_->closed; };
    if (timeout) {
      collector_->changed.wait_until(lock, deadline, closed);
    } else {
      collector_->changed.wait(lock, closed);
    }
  }
  return *status_;
}

bool ChildProcess::wait_for_output(std::string_view text, milliseconds timeout) {
  if (!collector_) return false;
  std::unique_lock lock(collector_->mutex);
  return collector_->changed.wait_for(lock, timeout, [&] {
    return collector_->text.find(text) != std::string::npos || collector_->closed;
  }) && collector_->text.find(text) != std::string::npos;
}

std::string ChildProcess::output() const {
  if (!collector_) return {};
  std::lock_guard lock(collector_->mutex);
  return collector_->text;
}

ChildOptions utf8_run(const std::string& program, const std::string& directory, std::string input) {
  ChildOptions options;
  options.launch = {program, {}, directory, {"LANG=C.UTF-8"}};
  options.input = std::move(input);
  return options;
}

ChildOutcome run_to_end(const ChildOptions& options) {
  ChildProcess child(options);
  const int status = child.wait();
  return {status, child.output()};
}

}  // namespace kav::test
