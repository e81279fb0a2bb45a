// A program under test as a child process the test controls: input fed through a pipe, output
// collected (or dropped), limits set before it starts, and a kill at any moment. For the crash
// and fault tests, which need what a plain redirected run cannot give.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/harness/launch.h"

namespace kav::test {

struct ChildOptions {
  Launch launch;
  // Written to standard input at the start; more can follow with write_input.
  std::string input;
  bool keep_input_open = false;
  // Standard output and error, both collected as one text; or dropped when false.
  bool collect_output = true;
  // A file-size limit in bytes (RLIMIT_FSIZE) with SIGXFSZ ignored, so that a write beyond it
  // fails with EFBIG the way a full disk fails a write.
  std::optional<rlim_t> file_size_limit;
  // Run as the unprivileged user "nobody" when the test runs as root, so that file permissions
  // hold for the program.
  bool unprivileged = false;
  // How long wait() and run_to_end wait for the end; none for a run the test does not bound
  // (a long generation in the sanitizer build), which then ends when the program ends.
  std::optional<milliseconds> time_limit = kDefaultTimeout;
};

// A run of the program in the directory under a UTF-8 locale, with the input given at the
// start and the output collected.
ChildOptions utf8_run(const std::string& program, const std::string& directory, std::string input);

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  // Kills the program if it is still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void write_input(std::string_view bytes);
  void close_input();

  // True while the program has not ended.
  bool running();
  // SIGKILL and reaping; the status is then 128 + 9.
  void kill_now();
  // Waits for the end; the exit status (128 + the signal). Fails the test (TestStopped) when
  // the program has not ended within the options' time limit or the one given, after killing
  // it.
  int wait() { return wait(time_limit_); }
  int wait(std::optional<milliseconds> timeout);
  // Waits until the output holds the text; false when the program ended or time ran out first.
  bool wait_for_output(std::string_view text, milliseconds timeout = kDefaultTimeout);

  // Everything collected so far.
  std::string output() const;

 private:
  struct Collector;

  pid_t pid_ = -1;
  std::optional<milliseconds> time_limit_;
  std::optional<int> status_;
  int input_fd_ = -1;
  std::unique_ptr<Collector> collector_;
};

// How a program run to its end ended: its exit status and everything it wrote.
struct ChildOutcome {
  int status;
  std::string out;
};
ChildOutcome run_to_end(const ChildOptions& options);

// The time since a start on the steady clock: a kill test's moments and runs are measured by it.
inline milliseconds since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace kav::test
