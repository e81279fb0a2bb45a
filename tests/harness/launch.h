// Starting a program under test: what to start, where, and with which environment.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/harness/test_stopped.h"

namespace kav::test {

using std::chrono::milliseconds;

// Generous limits: the sanitizer builds run the programs several times slower.
inline constexpr milliseconds kDefaultTimeout{15000};
inline constexpr milliseconds kDefaultQuiet{300};

// How a program is started: its arguments (without the program itself), its working
// directory, and additions to its environment ("NAME=VALUE"). The environment is the test's
// own without any locale settings (LANG, LC_*), TERM, LINES and COLUMNS, so that a test
// names the locale it needs; TERM is xterm.
struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::string directory;
  std::vector<std::string> environment;
};

// Everything exec needs, prepared before the fork, so that the child only changes directory
// and calls execve. The environment is as Launch describes.
class PreparedExec {
 public:
  explicit PreparedExec(const Launch& launch);
  PreparedExec(const PreparedExec&) = delete;
  PreparedExec& operator=(const PreparedExec&) = delete;

  // In the child after fork: runs the program with every signal at its default and none
  // blocked; exit status 127 when it cannot be started.
  [[noreturn]] void run_in_child() const;
  // The two halves of run_in_child, for a child that sets more up in between: the signals as
  // from a fresh shell, then the change of directory and the exec.
  static void reset_signals_in_child();
  [[noreturn]] void exec_in_child() const;

 private:
  std::string directory_;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Exit status from a waitpid status: the exit code, or 128 + the signal.
int exit_status(int wait_status);

}  // namespace kav::test
