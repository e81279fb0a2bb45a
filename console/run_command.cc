#include "console/run_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "common/failure.h"
#include "console/console.h"

extern char** environ;

namespace kav::console {

namespace {

constexpr std::size_t kMaxCommandLine = 124;

// Gives the console back when the child has ended, also when starting it failed.
class Suspended {
 public:
  explicit Suspended(Console& console) : console_(console) { console_.suspend(); }
  ~Suspended() { console_.resume(); }
  Suspended(const Suspended&) = delete;
  Suspended& operator=(const Suspended&) = delete;

 private:
  Console& console_;
};

// The child starts with the default action for every signal the console handles or ignores,
// and with no signal blocked.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
      sigaddset(&defaults, signal_number);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

void run_command(Console& console, const std::string& tool, const std::string& file) {
  if (tool.size() + 1 + file.size() > kMaxCommandLine) throw Failure("Illegal function call");
  // Started from the current directory only: the program that runs is the one found there.
  const std::string path = "./" + tool;
  std::string tool_argument = tool;
  std::string file_argument = file;
  char* arguments[] = {tool_argument.data(), file_argument.data(), nullptr};
  const SpawnAttributes attributes;

  console.flush();
  const Suspended suspended(console);
  pid_t child;
  const int error =
      posix_spawn(&child, path.c_str(), nullptr, attributes.get(), arguments, environ);
  if (error == ENOMEM) throw Failure("Out of memory");
  if (error != 0) throw Failure("Illegal function call");
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Ctrl+C reaches the tool, which the terminal hands it; a tool cut short by any signal left
  // its file half-done, and the operator did not ask for the other file to be touched.
  if (WIFSIGNALED(status)) throw BreakRequest{};
}

}  // namespace kav::console
