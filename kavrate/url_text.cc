/*
 * Percent-encodes a text byte by byte, so a character of several UTF-8 bytes becomes several
 * escapes.
 */
#include "kavrate/url_text.h"

#include "common/digits.h"

namespace kav::kavrate {

std::string url_encoded(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            is_digit(c) || c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      // The high half goes first: a blank, 0x20, gives %20. The unsigned byte keeps both indexes
      // within 0 to 15.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace kav::kavrate
