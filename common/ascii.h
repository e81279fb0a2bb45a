// ASCII text: the letters' case whatever the locale, for names and words of a fixed alphabet
// (SQL type names, table and index names, file names). Code page 850 text has cp850_upper.
#pragma once

#include <string>
#include <string_view>

namespace kav {

// The capital or small form of an ASCII letter; every other byte is returned as it is.
char ascii_upper(char c);
char ascii_lower(char c);

std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

// Every byte is below 0x80, so the text is the same in ASCII, code page 850 and UTF-8.
bool is_ascii(std::string_view text);

}  // namespace kav
