// How text from outside (source lines, redirected and typed replies) becomes code page 850:
// bytes that form valid UTF-8 are read as UTF-8, composed to NFC first so that a letter and its
// combining accent become the one code page 850 letter; any other bytes are code page 850.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

struct DecodedText {
  std::string text;          // code page 850
  std::size_t unmapped = 0;  // characters with no code page 850 form, each now "?"
};

// One line: valid UTF-8 as UTF-8 (NFC), otherwise the bytes as code page 850.
DecodedText decode_line(std::string_view bytes);

// NFC composition of valid UTF-8.
std::string compose_nfc(std::string_view utf8);

}  // namespace kav
