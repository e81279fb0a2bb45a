// How text from outside (source lines, redirected and typed replies) becomes code page 850:
// bytes that form valid UTF-8 are read as UTF-8, composed to NFC first so that a letter and its
// combining accent become the one code page 850 letter; any other bytes are code page 850.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kav {

struct DecodedText {
  std::string text;          // code page 850
  std::size_t unmapped = 0;  // characters with no code page 850 form, each now "?"
};

// One line: valid UTF-8 as UTF-8 (NFC), otherwise the bytes as code page 850.
DecodedText decode_line(std::string_view bytes);

// Whether the character is a combining mark that follows its letter (an accent typed after it).
bool is_combining_mark(char32_t code_point);

// The code page 850 character a letter and a combining mark after it compose to: 'e' and U+0301
// give 0x82 (é). Nothing when they compose to no one character of code page 850.
std::optional<unsigned char> compose_with(unsigned char letter, char32_t mark);

}  // namespace kav
