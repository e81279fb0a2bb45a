#include "tests/harness/launch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

extern char** environ;

namespace kav::test {
namespace {

std::string_view name_of(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// Settings a test must name itself, because they change what the program shows.
bool inherited_setting_dropped(std::string_view entry) {
  const std::string_view name = name_of(entry);
  return name == "LANG" || name.starts_with("LC_") || name == "TERM" || name == "LINES" ||
         name == "COLUMNS";
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PreparedExec::PreparedExec(const Launch& launch) : directory_(launch.directory) {
  arguments_.push_back(launch.program);
  arguments_.insert(arguments_.end(), launch.args.begin(), launch.args.end());
  // An addition replaces the inherited setting of its name: the program reads the first one.
  const auto added = [&](std::string_view entry) {
    return std::any_of(launch.environment.begin(), launch.environment.end(),
                       [&](const std::string& e) { return name_of(e) == name_of(entry); });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!inherited_setting_dropped(*entry) && !added(*entry)) environment_.emplace_back(*entry);
  }
  environment_.emplace_back("TERM=xterm");
  environment_.insert(environment_.end(), launch.environment.begin(), launch.environment.end());
  argv_ = pointers_to(arguments_);
  envp_ = pointers_to(environment_);
}

void PreparedExec::run_in_child() const {
  reset_signals_in_child();
  exec_in_child();
}

void PreparedExec::reset_signals_in_child() {
  // Ignored signals survive exec: a test started from a background job has SIGINT ignored,
  // and the harness itself ignores SIGPIPE. The program starts as from a fresh shell.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void PreparedExec::exec_in_child() const {
  if (!directory_.empty() && chdir(directory_.c_str()) != 0) _exit(127);
  execve(argv_[0], argv_.data(), envp_.data());
  _exit(127);
}

int exit_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace kav::test
