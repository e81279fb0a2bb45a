#include "console/console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common/cp850.h"

namespace kav::console {

namespace {

// The bytes of an escape sequence arrive together; a bare Escape has nothing after it.
constexpr int kSequenceTimeoutMs = 100;

constexpr unsigned char kInterrupt = 3;
constexpr unsigned char kEscape = 27;

int continuation_count(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

ConsoleInput::ConsoleInput(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}

std::optional<unsigned char> ConsoleInput::next_byte(int timeout_ms) {
  if (position_ < buffer_.size()) return static_cast<unsigned char>(buffer_[position_++]);
  if (timeout_ms >= 0) {
    pollfd wait{fd_, POLLIN, 0};
    int ready;
    do ready = poll(&wait, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::nullopt;
  }
  char bytes[256];
  ssize_t n;
  do n = read(fd_, bytes, sizeof bytes);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  buffer_.assign(bytes, static_cast<std::size_t>(n));
  position_ = 1;
  return static_cast<unsigned char>(buffer_[0]);
}

void ConsoleInput::discard_buffered() {
  buffer_.clear();
  position_ = 0;
}

unsigned char ConsoleInput::read_utf8_rest(unsigned char lead, int timeout_ms) {
  const int count = continuation_count(lead);
  if (count < 0) return '?';
  std::string sequence(1, static_cast<char>(lead));
  for (int i = 0; i < count; ++i) {
    const auto next = next_byte(timeout_ms);
    if (!next) return '?';
    if (!is_continuation(*next)) {
      unread();
      return '?';
    }
    sequence += static_cast<char>(*next);
  }
  const std::string converted = utf8_to_cp850(sequence);
  return converted.size() == 1 ? static_cast<unsigned char>(converted[0]) : '?';
}

Key ConsoleInput::read_key() {
  const auto first = next_byte();
  if (!first) return {Key::Kind::end};
  const unsigned char c = *first;
  if (c == kInterrupt) return {Key::Kind::interrupt};
  if (c == '\r' || c == '\n') return {Key::Kind::enter};
  if (c == 8 || c == 127) return {Key::Kind::backspace};
  if (c == kEscape) {
    const auto second = next_byte(kSequenceTimeoutMs);
    if (!second) return {Key::Kind::escape};
    if (*second == 'O') {
      next_byte(kSequenceTimeoutMs);
      return {Key::Kind::extended};
    }
    if (*second != '[') {
      // Escape typed ahead of another key: both count.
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
  if (utf8_ && c >= 0x80) return {Key::Kind::character, read_utf8_rest(c, kSequenceTimeoutMs)};
  return {Key::Kind::character, c};
}

std::optional<std::string> ConsoleInput::read_line(std::size_t max_characters) {
  // A UTF-8 character takes up to four bytes.
  const std::size_t max_bytes = utf8_ ? 4 * max_characters : max_characters;
  std::string bytes;
  bool any = false;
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
    if (bytes.size() < max_bytes) bytes += static_cast<char>(*next);
  }
  std::string line = utf8_ ? utf8_to_cp850(bytes) : bytes;
  if (line.size() > max_characters) line.resize(max_characters);
  return line;
}

bool ConsoleInput::read_character() {
  auto next = next_byte();
  if (next && after_cr_ && *next == '\n') next = next_byte();
  after_cr_ = false;
  if (!next) return false;
  if (*next == '\r') after_cr_ = true;
  if (utf8_ && *next >= 0x80) read_utf8_rest(*next, -1);
  return true;
}

}  // namespace kav::console
