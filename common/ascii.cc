#include "common/ascii.h"

#include <cstdint>

#include "common/byte_words.h"

namespace kav {

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ascii_upper(c);
  return upper;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// Eight bytes at a time: a text is ASCII when no byte has its high bit set.
bool is_ascii(std::string_view text) {
  const char* bytes = text.data();
  std::size_t left = text.size();
  std::uint64_t seen = 0;
  for (; left >= kWordBytes; bytes += kWordBytes, left -= kWordBytes) seen |= load_word(bytes);
  for (; left > 0; ++bytes, --left) seen |= static_cast<unsigned char>(*bytes);
  return (seen & every_byte(0x80)) == 0;
}

}  // namespace kav
