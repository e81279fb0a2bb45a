#include "console/console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/text_decoding.h"
#include "console/terminal.h"

namespace kav::console {

namespace {

// The bytes of an escape sequence arrive together; a bare Escape has nothing after it.
constexpr int kSequenceTimeoutMs = 100;

constexpr unsigned char kInterrupt = 3;
constexpr unsigned char kEscape = 27;

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Whether a lead byte and the byte after it can begin a valid UTF-8 character (no overlong
// form, no surrogate, nothing beyond U+10FFFF).
bool is_valid_utf8_start(std::string_view two) {
  const auto lead = static_cast<unsigned char>(two[0]);
  const auto next = static_cast<unsigned char>(two[1]);
  if (!is_continuation(next)) return false;
  if (lead == 0xE0) return next >= 0xA0;
  if (lead == 0xED) return next <= 0x9F;
  if (lead == 0xF0) return next >= 0x90;
  if (lead == 0xF4) return next <= 0x8F;
  return true;
}

// The length of the bytes without a UTF-8 sequence cut short at their end.
std::size_t character_boundary(std::string_view bytes) {
  // A sequence is at most four bytes: its lead is among the last four.
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (is_continuation(c)) continue;
    return utf8_sequence_length(c) > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace

ConsoleInput::ConsoleInput(int fd) : fd_(fd) {}

std::optional<unsigned char> ConsoleInput::next_byte(int timeout_ms) {
  if (position_ < buffer_.size()) return static_cast<unsigned char>(buffer_[position_++]);
  // A break that came before the wait or comes during it is taken instead of the input, and
  // so is the end of input that follows one (the producer of a pipe stopped by the same
  // Ctrl+C): no reply is acted on after a break.
  const int wake_fd = console::break_wake_fd();
  take_pending_break();
  for (;;) {
    pollfd wait[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = poll(wait, wake_fd >= 0 ? 2 : 1, timeout_ms);
    // The handler of a signal that came with the input has run by now, whatever poll says.
    take_pending_break();
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return std::nullopt;
    if (ready > 0 && wait[0].revents == 0) continue;
    char bytes[256];
    const ssize_t n = read(fd_, bytes, sizeof bytes);
    take_pending_break();
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return std::nullopt;
    buffer_.assign(bytes, static_cast<std::size_t>(n));
    position_ = 1;
    return static_cast<unsigned char>(buffer_[0]);
  }
}

void ConsoleInput::take_pending_break() {
  if (console::take_break()) {
    discard_buffered();
    throw BreakRequest{};
  }
}

void ConsoleInput::discard_buffered() {
  buffer_.clear();
  position_ = 0;
}

Key ConsoleInput::read_utf8_rest(unsigned char lead, int timeout_ms) {
  // A lead byte that no UTF-8 character may follow it with is code page 850: the lead is the
  // character and what followed it is read afresh. A sequence that breaks off later gives "?".
  const std::size_t length = utf8_sequence_length(lead);
  if (length < 2) return {Key::Kind::character, lead};
  std::string sequence(1, static_cast<char>(lead));
  for (std::size_t i = 0; i + 1 < length; ++i) {
    const auto next = next_byte(timeout_ms);
    if (!next) return {Key::Kind::character, static_cast<unsigned char>(i == 0 ? lead : '?')};
    sequence += static_cast<char>(*next);
    const bool fits = i == 0 ? is_valid_utf8_start(sequence) : is_continuation(*next);
    if (!fits) {
      unread();
      return {Key::Kind::character, static_cast<unsigned char>(i == 0 ? lead : '?')};
    }
  }
  char32_t code_point = 0;
  if (decode_utf8(sequence, 0, code_point) == 0) return {Key::Kind::character, '?'};
  if (is_combining_mark(code_point)) return {Key::Kind::combining, 0, code_point};
  // NFC of the one character (U+212B ANGSTROM SIGN is the letter Å).
  const DecodedText decoded = decode_line(sequence);
  return {Key::Kind::character,
          static_cast<unsigned char>(decoded.text.size() == 1 ? decoded.text[0] : '?')};
}

Key ConsoleInput::read_key() {
  const auto first = next_byte();
  if (!first) return {Key::Kind::end};
  const unsigned char c = *first;
  if (c == kInterrupt) return {Key::Kind::interrupt};
  if (c == '\r' || c == '\n') return {Key::Kind::enter};
  if (c == 8 || c == 127) return {Key::Kind::backspace};
  if (c == kEscape) {
    const bool same_read = position_ < buffer_.size();
    const auto second = next_byte(kSequenceTimeoutMs);
    if (!second) return {Key::Kind::escape};
    if (*second == 'O') {
      next_byte(kSequenceTimeoutMs);
      return {Key::Kind::extended};
    }
    if (*second != '[') {
      // Alt with a key sends Escape and the key in one go: one extended key. An Escape that
      // came on its own, ahead of another key, counts as a key of its own.
      if (same_read && *second >= 0x20 && *second <= 0x7E) return {Key::Kind::extended};
      unread();
      return {Key::Kind::escape};
    }
    // ECMA-48 control sequence: parameter and intermediate bytes, then one final byte. The
    // Linux console's function keys add one more "[" in front ("ESC [ [ A").
    auto next = next_byte(kSequenceTimeoutMs);
    if (next && *next == '[') next = next_byte(kSequenceTimeoutMs);
    while (next && *next >= 0x20 && *next <= 0x3F) next = next_byte(kSequenceTimeoutMs);
    if (next && (*next < 0x20 || *next > 0x7E)) unread();
    return {Key::Kind::extended};
  }
  if (c < 32) return {Key::Kind::control};
  if (c >= 0x80) return read_utf8_rest(c, kSequenceTimeoutMs);
  return {Key::Kind::character, c};
}

std::optional<std::string> ConsoleInput::read_line(std::size_t max_characters) {
  // A UTF-8 character takes up to four bytes, and an accent written after its letter four more.
  const std::size_t max_bytes = 8 * max_characters;
  std::string bytes;
  bool any = false;
  bool cut = false;
  for (;;) {
    const auto next = next_byte();
    if (!next) {
      after_cr_ = false;
      if (!any) return std::nullopt;
      break;
    }
    if (after_cr_) {
      after_cr_ = false;
      if (*next == '\n') continue;
    }
    any = true;
    if (*next == '\n') break;
    if (*next == '\r') {
      after_cr_ = true;
      break;
    }
    if (bytes.size() < max_bytes) {
      bytes += static_cast<char>(*next);
    } else {
      cut = true;
    }
  }
  // A character the cut went through is dropped, so that the rest still reads as UTF-8.
  if (cut) bytes.resize(character_boundary(bytes));
  std::string line = decode_line(bytes).text;
  if (line.size() > max_characters) line.resize(max_characters);
  return line;
}

bool ConsoleInput::read_character() {
  auto next = next_byte();
  if (next && after_cr_ && *next == '\n') next = next_byte();
  after_cr_ = false;
  if (!next) return false;
  if (*next == '\r') after_cr_ = true;
  if (*next >= 0x80) read_utf8_rest(*next, -1);
  return true;
}

}  // namespace kav::console
