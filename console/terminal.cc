#include "console/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kav::console {

namespace {

// Read by the signal handlers, so only plain data set before the handlers go in.
struct State {
  int fd = -1;
  int out_fd = -1;
  const char* reset = "";
  termios original{};
  termios raw{};
  volatile std::sig_atomic_t taken = 0;
  volatile std::sig_atomic_t in_raw_mode = 0;
  volatile std::sig_atomic_t break_on_interrupt = 0;
  volatile std::sig_atomic_t break_pending = 0;
  // The self-pipe of the break: the handler writes a byte, so that a wait for input that
  // began just before the signal still wakes up.
  int break_pipe[2] = {-1, -1};
};
State state;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction previous[kSignalCount];
bool installed[kSignalCount];
struct sigaction before_child[2];  // SIGINT, SIGQUIT while a child runs
bool at_exit_registered = false;

// Async-signal-safe: tcsetattr and write only.
void restore_mode() {
  if (!state.in_raw_mode) return;
  state.in_raw_mode = 0;
  tcsetattr(state.fd, TCSANOW, &state.original);
  const std::size_t length = std::strlen(state.reset);
  if (state.out_fd >= 0 && length > 0) {
    const ssize_t ignored = write(state.out_fd, state.reset, length);
    (void)ignored;
  }
}

void restore_and_die(int signal_number) {
  restore_mode();
  // SA_RESETHAND has put the default action back; it takes effect when the handler returns.
  raise(signal_number);
}

void note_break(int) {
  const int saved = errno;
  state.break_pending = 1;
  const char byte = 1;
  const ssize_t ignored = write(state.break_pipe[1], &byte, 1);  // a full pipe wakes as well
  (void)ignored;
  errno = saved;
}

void drain_break_pipe() {
  char bytes[64];
  while (state.break_pipe[0] >= 0 && read(state.break_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

void set_action(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void install_handlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    const int signal_number = kEndingSignals[i];
    const bool for_break = signal_number == SIGINT && state.break_on_interrupt;
    if (!for_break && !state.taken) continue;
    if (!installed[i]) {
      sigaction(signal_number, nullptr, &previous[i]);
      // A signal the program was started to ignore (nohup, a background job) stays ignored.
      if (!for_break && previous[i].sa_handler == SIG_IGN) continue;
      installed[i] = true;
    }
    // No SA_RESTART: a read blocked on input returns, and the break is taken there.
    if (for_break)
      set_action(signal_number, note_break, 0);
    else
      set_action(signal_number, restore_and_die, SA_RESETHAND);
  }
}

// With `keep_break`, SIGINT keeps the handler that only notes a break.
void restore_handlers(bool keep_break) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (keep_break && kEndingSignals[i] == SIGINT) continue;
    if (installed[i]) sigaction(kEndingSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
}

void restore_at_exit() {
  restore_mode();
}

void enter_raw_mode() {
  tcsetattr(state.fd, TCSANOW, &state.raw);
  state.in_raw_mode = 1;
}

}  // namespace

bool take(int fd, int out_fd, const char* reset) {
  if (state.taken) return false;
  termios original;
  if (tcgetattr(fd, &original) != 0) return false;
  state.fd = fd;
  state.out_fd = out_fd;
  state.reset = reset;
  state.original = original;
  termios raw = original;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // No job control and no quit key: a stopped or dumped program would leave the terminal raw.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  state.raw = raw;
  state.taken = 1;
  if (!at_exit_registered) at_exit_registered = std::atexit(restore_at_exit) == 0;
  install_handlers();
  enter_raw_mode();
  return true;
}

void set_reading(bool reading) {
  if (!state.in_raw_mode) return;
  termios mode = state.raw;
  if (reading) mode.c_lflag &= ~ISIG;
  tcsetattr(state.fd, TCSANOW, &mode);
}

void suspend() {
  restore_mode();
  const int signals[2] = {SIGINT, SIGQUIT};
  for (int i = 0; i < 2; ++i) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signals[i], &ignore, &before_child[i]);
  }
}

void resume() {
  sigaction(SIGINT, &before_child[0], nullptr);
  sigaction(SIGQUIT, &before_child[1], nullptr);
  if (state.taken) enter_raw_mode();
}

void release() {
  restore_mode();
  // A Ctrl+C after the run's last safe point can no longer break it off, and must not end the
  // finished program by the signal either (status 130 for a run that did all its work): SIGINT
  // stays noted only. A program started later by exec gets the default action back.
  restore_handlers(state.break_on_interrupt != 0);
  state.taken = 0;
  state.break_on_interrupt = 0;
  state.break_pending = 0;
  drain_break_pipe();
}

void enable_break() {
  // A Ctrl+C noted after an earlier console let go belongs to no run of this one; a new pipe
  // holds none.
  state.break_pending = 0;
  if (state.break_pipe[0] >= 0) {
    drain_break_pipe();
  } else if (pipe2(state.break_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    state.break_pipe[0] = -1;
    state.break_pipe[1] = -1;
  }
  state.break_on_interrupt = 1;
  install_handlers();
}

int break_wake_fd() {
  return state.break_on_interrupt ? state.break_pipe[0] : -1;
}

bool break_enabled() {
  return state.break_on_interrupt;
}

bool take_break() {
  if (!state.break_pending) return false;
  state.break_pending = 0;
  drain_break_pipe();
  return true;
}

std::optional<TerminalSize> terminal_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

void discard_typed(int fd) {
  tcflush(fd, TCIFLUSH);
}

}  // namespace kav::console
