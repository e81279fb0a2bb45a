// The console's input: bytes read from a descriptor and turned into keys (a terminal) or into
// lines and characters (redirected input). Text comes out as code page 850: bytes that form
// valid UTF-8 are read as UTF-8 whatever the locale, any others as code page 850.
#pragma once

#include <optional>
#include <string>

namespace kav::console {

// One key typed at a terminal. An escape sequence (arrows, function keys), Alt with a key
// (Escape and the key in one read) and a multi-byte UTF-8 character each count as one key.
struct Key {
  enum class Kind {
    character,
    combining,  // a combining mark, typed after the letter it belongs to
    enter,
    backspace,
    escape,
    interrupt,
    extended,
    control,
    end
  };
  Kind kind;
  unsigned char character = 0;  // code page 850, for Kind::character
  char32_t mark = 0;            // for Kind::combining
};

class ConsoleInput {
 public:
  explicit ConsoleInput(int fd);

  // Terminal input: the next key. Kind::end when the terminal has gone.
  Key read_key();

  // Redirected input: the next line without its line end (LF, CR LF or CR), at most
  // `max_characters` kept; nothing at the end of the input. A last line without a line end
  // counts as a line.
  std::optional<std::string> read_line(std::size_t max_characters);
  // Redirected input: one character (a line end counts as one); false at the end.
  bool read_character();

  // Drops what has been read from the descriptor but not yet taken.
  void discard_buffered();

 private:
  // The next byte; nothing at the end or when none comes within `timeout_ms` (-1: wait).
  // Throws BreakRequest when a break has come (SIGINT once breaks are enabled).
  std::optional<unsigned char> next_byte(int timeout_ms = -1);
  void take_pending_break();
  void unread() { --position_; }
  Key read_utf8_rest(unsigned char lead, int timeout_ms);

  int fd_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool after_cr_ = false;  // an LF right after a CR belongs to the same line end
};

}  // namespace kav::console
