// The 25 x 80 text screen both programs share: output, prompted input, key waits.
//
// Text is code page 850 inside the programs. On a terminal the console works in raw mode with
// ECMA-48 control sequences and speaks UTF-8 when the locale does; with input or output
// redirected it reads replies line by line and writes text as printed, without screen control.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/progress.h"

namespace kav::console {

// How text is turned into bytes at the terminal and in redirected output. Input is decided by
// its bytes: valid UTF-8 is read as UTF-8, anything else as code page 850.
enum class Encoding {
  from_locale,  // UTF-8 when the codeset of the locale (LC_CTYPE) is UTF-8, else bytes
  utf8,         // UTF-8 whatever the locale says
  bytes,        // code page 850 bytes as they are
};

class Console {
 public:
  // Standard input and output by default; tests may pass other descriptors and an encoding.
  // One console at a time can own a terminal.
  explicit Console(int in_fd = 0, int out_fd = 1, Encoding encoding = Encoding::from_locale);
  ~Console();  // flushes and restores the terminal
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Failure when the output is a terminal of fewer than 80 columns or 24 rows (row 25 is
  // never printed on). The programs call this before their first screen.
  void require_screen() const;

  // Clear the screen; the cursor goes to row 1, column 1. In a transcript an unfinished line is
  // ended, so the next screen starts on a line of its own.
  void clear();
  // Rows 1 to 24, columns 1 to 80; elsewhere Failure "Illegal function call".
  void move_to(int row, int column);
  // Print at the cursor, without or with a line end (to column 1 of the next row; a line end
  // on row 24 scrolls rows 1 to 24).
  void print(std::string_view text);
  void print_line(std::string_view text = {});
  // Blanks the cursor's row from the cursor to its end (a terminal only; a transcript gets
  // nothing). The cursor stays.
  void erase_line_end();
  // Blanks `count` cells from the cursor on, as printing blanks would, but only on a terminal:
  // a transcript gets nothing. The cursor stays.
  void erase_cells(int count);
  void bell();

  // Prompted input: the prompt, one line with echo and editing, then the item reading
  // (a comma outside quotes or text after a closing quote: "Redo from start" and again).
  // Throws Failure("Input past end of file") when redirected input has run out, and
  // BreakRequest for Ctrl+C typed in the reply or, once enable_break has been called, a SIGINT
  // before the reply is complete (also when the input then ends): the reply is not returned.
  // "*Break*" is printed by the break path of run_program, not here.
  std::string prompted_input(std::string_view prompt);
  // After a prompted input that went through "Redo from start" on a terminal: blanks the rows
  // the repeated questions took and shows the prompt and the accepted reply at the first
  // prompt's place, so the screen shows what is being answered. Nothing otherwise.
  void tidy_redo();
  // Prompted input, then upper case without outer blanks.
  std::string ask(std::string_view prompt);
  // Waits for one key and discards it. Throws InputExhausted when redirected input has
  // run out, and BreakRequest for Ctrl+C or a SIGINT during the wait once enable_break has
  // been called.
  void wait_key();
  // Drops keys typed ahead (terminal input only).
  void discard_typeahead();

  // Both input and output are a terminal.
  bool interactive() const;
  bool output_is_terminal() const;

  // Reports progress: the rows stand printed at their places (move_to and print_line) as
  // `rows` gives them. On a terminal they are sent as they stand at each flush, and before any
  // other output; redirected, each row is printed as a line when `step` differs from the step
  // last printed (and not kNoStep), the rest at end_progress. `rows` must stay until then.
  void show_progress(const ProgressRows& rows, std::int64_t step = kNoStep);
  // The end of the progress reported: rows not yet sent are sent now.
  void end_progress();

  // Writes everything buffered. Output is also written before every read, before a child
  // process and at least every 50 ms while printing goes on; work that prints nothing for a
  // while should flush first.
  void flush();
  // After a flush: the error number of a write to the output that failed, at any time of the
  // run; nothing while all of it has been written.
  std::optional<int> output_error() const;

  // Lets SIGINT (Ctrl+C, Ctrl+Break) outside replies end the run at the next safe point.
  void enable_break();
  // A safe point: throws BreakRequest when SIGINT has come since the last one. Also writes
  // buffered output that is 50 ms old, so progress stays live.
  void check_break();

  // Around a child process: give the terminal back in its original mode and ignore SIGINT,
  // then take it again. The screen is left as the child left it.
  void suspend();
  void resume();

  // Puts the terminal back in the mode it had before the console took it.
  void restore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Ends the progress reported within a scope, however the scope is left.
class ProgressScope {
 public:
  explicit ProgressScope(Console& console) : console_(console) {}
  ~ProgressScope() { console_.end_progress(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  Console& console_;
};

}  // namespace kav::console
