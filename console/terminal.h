// The terminal behind the console: raw mode, its restoration on every way out, and the
// signals that reach the program. There is one terminal per process, so this is process-wide
// state; the console is its only user.
#pragma once

#include <optional>

namespace kav::console {

// Puts the terminal on `fd` into raw mode (no echo, no line editing, no output translation,
// Ctrl+C still a signal) and makes sure the old mode comes back at exit and on SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, which then end the program by their default action.
// `reset` is written to `out_fd` when the mode is restored (empty: nothing). False when the
// terminal is already taken.
bool take(int fd, int out_fd, const char* reset);

// While a key or a reply is read, Ctrl+C arrives as the byte 3 instead of SIGINT.
void set_reading(bool reading);

// Around a child process: the original mode, SIGINT and SIGQUIT ignored; then raw again.
void suspend();
void resume();

// The original mode back, the reset written, the signals as they were. Safe to repeat.
void release();

// The size of the terminal on `fd`, as the terminal reports it (0 x 0 when it does not know);
// none when `fd` is no terminal.
struct TerminalSize {
  int columns;
  int rows;
};
std::optional<TerminalSize> terminal_size(int fd);

// Drops what was typed on the terminal `fd` and not read yet.
void discard_typed(int fd);

// From now on SIGINT only raises a flag, which take_break() reports and clears. It also
// interrupts a blocked read and makes break_wake_fd() readable until the break is taken, so
// a wait for input can watch for it without a race.
void enable_break();
bool break_enabled();
bool take_break();
// The descriptor that is readable while a break is pending; -1 when breaks are not enabled.
int break_wake_fd();

}  // namespace kav::console
