// Screen tests: a program runs in a pseudo-terminal and its output is read back through
// libvterm, a real terminal emulator, so rows, columns and the cursor are what an operator
// would see. Every wait that runs out of time fails the test with the current screen shown.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/launch.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

// Keys as the terminal sends them.
namespace key {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kCtrlC = "\x03";
}  // namespace key

class Screen {
 public:
  // Starts the program in a pseudo-terminal of the given size (rows x columns).
  explicit Screen(const Launch& launch, int rows = 25, int columns = 80);
  // Kills the program if it is still running.
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Bytes to the program, as typed.
  void type(std::string_view bytes);
  void press(std::string_view key) { type(key); }
  void press_enter() { type(key::kEnter); }
  void press_escape() { type(key::kEscape); }
  void press_backspace() { type(key::kBackspace); }
  void press_ctrl_c() { type(key::kCtrlC); }

  // Waits until some row contains the text (UTF-8).
  void wait_for_text(std::string_view text, milliseconds timeout = kDefaultTimeout,
                     std::source_location where = std::source_location::current());
  // Waits until the row (1-based), trailing blanks trimmed, equals the text trimmed the same.
  void wait_for_row(int row, std::string_view text, milliseconds timeout = kDefaultTimeout,
                    std::source_location where = std::source_location::current());
  // Waits until the program has written nothing for quiet_ms.
  void wait_settled(milliseconds quiet = kDefaultQuiet, milliseconds timeout = kDefaultTimeout,
                    std::source_location where = std::source_location::current());
  // Waits for the program to end, reading all it wrote; its exit status (128 + the signal
  // when a signal ended it).
  int wait_exit(milliseconds timeout = kDefaultTimeout,
                std::source_location where = std::source_location::current());

  // Reads whatever the program has written so far, without waiting.
  void update();

  // A row (1-based) as UTF-8: trailing blanks trimmed, or all of its cells.
  std::string row(int row) const;
  std::string full_row(int row) const;
  // The cursor as (row, column), 1-based.
  std::pair<int, int> cursor() const;
  // How many times the program rang the bell.
  int bells() const;
  // Every row, numbered, with the cursor position: for failure messages.
  std::string screen_text() const;

  // The program's process, for signals from outside the terminal.
  pid_t pid() const { return child_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  struct Terminal;

  // Reads output for at most the given time; false when nothing came.
  bool read_output(milliseconds wait);
  [[noreturn]] void fail(const std::string& what, const std::source_location& where) const;

  int rows_;
  int columns_;
  int master_ = -1;
  pid_t child_ = -1;
  bool output_closed_ = false;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace kav::test
