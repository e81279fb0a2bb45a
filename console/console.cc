#include "console/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/text_decoding.h"
#include "console/console_input.h"
#include "console/item_reading.h"
#include "console/output_buffer.h"
#include "console/terminal.h"

namespace kav::console {

namespace {

constexpr int kRows = 24;  // printing stays within rows 1 to 24
constexpr int kColumns = 80;
constexpr std::size_t kMaxReply = 255;

// Scroll region rows 1-24 so that a line end on row 24 leaves row 25 alone. Setting or
// resetting the region homes the cursor, so the cursor is saved and restored around it: the
// screen is taken as it stands.
constexpr const char* kRegionSequence =
    "\x1b"
    "7\x1b[1;24r\x1b"
    "8";
constexpr const char* kResetSequence =
    "\x1b"
    "7\x1b[r\x1b"
    "8";

bool locale_is_utf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

bool is_control(unsigned char c) {
  return c < 32 || c == 127;
}

// Keeps Ctrl+C a byte of input while a key or reply is read.
class ReadingMode {
 public:
  ReadingMode() { console::set_reading(true); }
  ~ReadingMode() { console::set_reading(false); }
  ReadingMode(const ReadingMode&) = delete;
  ReadingMode& operator=(const ReadingMode&) = delete;
};

}  // namespace

struct Console::Impl {
  Impl(int in, int out, Encoding encoding)
      : in_fd(in),
        out_fd(out),
        in_tty(isatty(in) == 1),
        out_tty(isatty(out) == 1),
        utf8(encoding == Encoding::from_locale ? std::nullopt
                                               : std::optional<bool>(encoding == Encoding::utf8)),
        output(out),
        input(in) {
    output.set_held_writer([this] { write_progress(); });
  }

  int in_fd;
  int out_fd;
  bool in_tty;
  bool out_tty;
  // Whether text above ASCII goes out in UTF-8; for the locale's choice, asked at the first
  // such character, so that a run printing only ASCII never loads the locale's data.
  std::optional<bool> utf8;
  bool owns_terminal = false;
  bool break_enabled = false;
  OutputBuffer output;
  ConsoleInput input;

  // The progress reported, until end_progress; the step last printed in redirected output,
  // and whether rows were reported since.
  const ProgressRows* progress = nullptr;
  std::int64_t progress_step = kNoStep;
  bool progress_unsent = false;
  std::vector<ProgressRow> progress_rows;

  // The progress rows as they stand, each printed at its place.
  void write_progress() {
    if (progress == nullptr) return;
    progress->current(progress_rows);
    for (const ProgressRow& at : progress_rows) {
      if (out_tty) cursor_to(at.row, at.column);
      print(at.text);
      line_end();
    }
    progress_unsent = false;
  }

  // Where the terminal's cursor stands, so that erasing works across a wrapped reply. Not
  // known before the first clear or move, nor after a child process has printed.
  bool position_known = false;
  int row = 1;
  int column = 1;
  bool wrap_pending = false;  // a character was printed in column 80
  bool scrolled = false;      // a line end on row 24 moved the rows up

  // The last prompted input that went through "Redo from start", for tidy_redo.
  struct Redo {
    bool pending = false;
    int row = 0;
    int column = 0;
    int last_row = 0;
    std::string prompt;
    std::string line;
  } redo;

  bool utf8_text() {
    if (!utf8) utf8 = locale_is_utf8();
    return *utf8;
  }

  void emit(unsigned char c) {
    if (c < 0x80 || !utf8_text()) {
      // A terminal that does not speak UTF-8 takes bytes 0x80 to 0x9F as C1 controls (0x9B is
      // CSI), and one that does reads C2 9B as CSI too: nothing printed may steer it.
      const bool c1 = c >= 0x80 && c < 0xA0;
      output.append(c1 && out_tty ? '?' : static_cast<char>(c));
      return;
    }
    std::string bytes;
    append_utf8(bytes, cp850_code_point(c));
    output.append(bytes);
  }

  void put_character(unsigned char c) {
    if (wrap_pending) {
      wrap_pending = false;
      column = 1;
      if (row < kRows) ++row;
    }
    emit(c);
    if (column == kColumns)
      wrap_pending = true;
    else
      ++column;
  }

  void line_end() {
    output.append(out_tty ? "\r\n" : "\n");
    wrap_pending = false;
    column = 1;
    if (row < kRows)
      ++row;
    else
      scrolled = true;
  }

  bool mid_line() const { return column > 1 || wrap_pending; }

  void erase_line_end() {
    if (out_tty) output.append("\x1b[K");
  }

  void print(std::string_view text) {
    for (unsigned char c : text) {
      if (c == '\n')
        line_end();
      else if (!is_control(c))
        put_character(c);
    }
  }

  void cursor_to(int to_row, int to_column) {
    char sequence[32];
    std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", to_row, to_column);
    output.append(sequence);
    row = to_row;
    column = to_column;
    wrap_pending = false;
    position_known = true;
  }

  // Blanks the last character of the reply on the screen and puts the cursor on it.
  void erase_last_character() {
    if (!position_known) {
      output.append("\b \b");
      return;
    }
    int at_row = row;
    int at_column;
    if (wrap_pending) {
      at_column = kColumns;
    } else if (column > 1) {
      at_column = column - 1;
    } else {
      if (row == 1) return;
      at_row = row - 1;
      at_column = kColumns;
    }
    cursor_to(at_row, at_column);
    output.append(" ");
    cursor_to(at_row, at_column);
  }

  void erase_one(std::string& reply, bool on_screen) {
    reply.pop_back();
    if (on_screen) erase_last_character();
  }

  void check_pending_break() {
    if (console::break_enabled() && console::take_break()) throw BreakRequest{};
  }

  std::string read_reply_from_terminal() {
    // With the output redirected the transcript gets the finished reply, not the editing.
    const bool live_echo = out_tty;
    std::string reply;
    ReadingMode reading;
    for (;;) {
      output.flush();
      const Key key = input.read_key();
      switch (key.kind) {
        case Key::Kind::end:
          throw Failure("Input past end of file");
        case Key::Kind::interrupt:
          throw BreakRequest{};
        case Key::Kind::enter:
          if (!live_echo) print(reply);
          line_end();
          return reply;
        case Key::Kind::backspace:
          if (!reply.empty()) erase_one(reply, live_echo);
          break;
        case Key::Kind::escape:
          while (!reply.empty()) erase_one(reply, live_echo);
          break;
        case Key::Kind::character:
          if (reply.size() >= kMaxReply) {
            if (out_tty) output.append("\a");
            break;
          }
          reply += static_cast<char>(key.character);
          if (live_echo) put_character(key.character);
          break;
        case Key::Kind::combining:
          // An accent typed after its letter goes onto it, as NFC would compose them; one
          // without a letter to go on, or that makes none of code page 850, is dropped.
          if (!reply.empty()) {
            const auto composed = compose_with(static_cast<unsigned char>(reply.back()), key.mark);
            if (composed) {
              erase_one(reply, live_echo);
              reply += static_cast<char>(*composed);
              if (live_echo) put_character(*composed);
            }
          }
          break;
        case Key::Kind::extended:
        case Key::Kind::control:
          break;
      }
    }
  }

  std::string read_line() {
    std::string line = in_tty ? read_reply_from_terminal() : read_reply_from_lines();
    // A break that came while the reply was typed wins over the reply.
    check_pending_break();
    return line;
  }

  std::string read_reply_from_lines() {
    output.flush();
    auto line = input.read_line(kMaxReply);
    if (!line) throw Failure("Input past end of file");
    print(*line);
    line_end();
    return *line;
  }
};

Console::Console(int in_fd, int out_fd, Encoding encoding) {
  impl_ = std::make_unique<Impl>(in_fd, out_fd, encoding);
  Impl& c = *impl_;
  if (c.in_tty || c.out_tty) {
    const int terminal_fd = c.in_tty ? in_fd : out_fd;
    c.owns_terminal = console::take(terminal_fd, out_fd, c.out_tty ? kResetSequence : "");
  }
  if (c.out_tty) c.output.append(kRegionSequence);
}

Console::~Console() {
  restore();
}

void Console::require_screen() const {
  if (!impl_->out_tty) return;
  const auto size = terminal_size(impl_->out_fd);
  // A terminal that does not know its size (0 x 0) is taken as large enough.
  if (!size || size->columns == 0 || size->rows == 0) return;
  if (size->columns < kColumns || size->rows < kRows)
    throw Failure("Screen smaller than 80 columns by 24 rows");
}

void Console::clear() {
  Impl& c = *impl_;
  impl_->output.write_held();
  if (!c.out_tty) {
    // In a transcript a new screen starts on a line of its own.
    if (c.mid_line()) c.line_end();
    return;
  }
  c.output.append("\x1b[H\x1b[2J");
  c.row = 1;
  c.column = 1;
  c.wrap_pending = false;
  c.position_known = true;
}

void Console::move_to(int row, int column) {
  impl_->output.write_held();
  if (row < 1 || row > kRows || column < 1 || column > kColumns)
    throw Failure("Illegal function call");
  if (impl_->out_tty) impl_->cursor_to(row, column);
}

void Console::print(std::string_view text) {
  impl_->output.write_held();
  impl_->print(text);
  impl_->output.flush_if_due();
}

void Console::print_line(std::string_view text) {
  impl_->output.write_held();
  impl_->print(text);
  impl_->line_end();
  impl_->output.flush_if_due();
}

void Console::erase_line_end() {
  impl_->output.write_held();
  impl_->erase_line_end();
}

void Console::erase_cells(int count) {
  if (!impl_->out_tty || count <= 0) return;
  impl_->output.append("\x1b[" + std::to_string(count) + "X");
}

void Console::bell() {
  impl_->output.write_held();
  if (impl_->out_tty) impl_->output.append("\a");
}

std::string Console::prompted_input(std::string_view prompt) {
  Impl& c = *impl_;
  impl_->output.write_held();
  c.check_pending_break();
  c.redo.pending = false;
  const bool place_known = c.out_tty && c.position_known;
  const int first_row = c.row;
  const int first_column = c.wrap_pending ? kColumns + 1 : c.column;
  c.scrolled = false;
  for (bool again = false;; again = true) {
    c.print(prompt);
    const std::string line = c.read_line();
    if (auto item = read_item(line)) {
      if (again && place_known && !c.scrolled && first_column <= kColumns)
        c.redo = {true, first_row, first_column, c.row, std::string(prompt), line};
      return *item;
    }
    c.line_end();
    c.print("Redo from start");
    c.line_end();
  }
}

void Console::tidy_redo() {
  Impl& c = *impl_;
  impl_->output.write_held();
  if (!c.redo.pending) return;
  c.redo.pending = false;
  for (int r = c.redo.row + 1; r <= c.redo.last_row; ++r) {
    c.cursor_to(r, 1);
    c.erase_line_end();
  }
  c.cursor_to(c.redo.row, c.redo.column);
  c.erase_line_end();
  c.print(c.redo.prompt);
  c.print(c.redo.line);
}

std::string Console::ask(std::string_view prompt) {
  return normalise_reply(prompted_input(prompt));
}

void Console::wait_key() {
  Impl& c = *impl_;
  c.check_pending_break();
  c.output.flush();
  if (!c.in_tty) {
    const bool read = c.input.read_character();
    c.check_pending_break();
    if (!read) throw InputExhausted{};
    return;
  }
  ReadingMode reading;
  const Key key = c.input.read_key();
  c.check_pending_break();
  if (key.kind == Key::Kind::end) throw InputExhausted{};
  if (key.kind == Key::Kind::interrupt && console::break_enabled()) throw BreakRequest{};
}

void Console::discard_typeahead() {
  if (!impl_->in_tty) return;
  discard_typed(impl_->in_fd);
  impl_->input.discard_buffered();
}

bool Console::interactive() const {
  return impl_->in_tty && impl_->out_tty;
}

bool Console::output_is_terminal() const {
  return impl_->out_tty;
}

void Console::show_progress(const ProgressRows& rows, std::int64_t step) {
  Impl& c = *impl_;
  c.progress = &rows;
  if (c.out_tty) {
    c.output.hold();
  } else if (step != kNoStep && step != c.progress_step) {
    c.progress_step = step;
    c.write_progress();
  } else {
    c.progress_unsent = true;
  }
  c.output.flush_if_due();
}

void Console::end_progress() {
  Impl& c = *impl_;
  if (c.out_tty)
    c.output.write_held();
  else if (c.progress_unsent)
    c.write_progress();
  c.progress = nullptr;
  c.progress_step = kNoStep;
  c.progress_unsent = false;
}

void Console::flush() {
  impl_->output.flush();
}

std::optional<int> Console::output_error() const {
  if (impl_->output.error() == 0) return std::nullopt;
  return impl_->output.error();
}

void Console::enable_break() {
  impl_->break_enabled = true;
  console::enable_break();
}

void Console::check_break() {
  impl_->output.flush_if_due();
  if (console::take_break()) throw BreakRequest{};
}

void Console::suspend() {
  flush();
  console::suspend();
}

void Console::resume() {
  console::resume();
  Impl& c = *impl_;
  c.position_known = false;
  if (c.out_tty) c.output.append(kRegionSequence);
}

void Console::restore() {
  flush();
  if (impl_->owns_terminal || impl_->break_enabled) console::release();
  impl_->owns_terminal = false;
  impl_->break_enabled = false;
}

}  // namespace kav::console
