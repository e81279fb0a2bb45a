// Code page 850, the programs' character set: one byte a character inside the programs,
// UTF-8 at the terminal (in a UTF-8 locale) and in the database files.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

// The capital of a code page 850 letter: a-z, the accented small letters with a capital in
// the code page, and ÿ, ª, º as Y, A, O. Every other character is returned as it is.
unsigned char cp850_upper(unsigned char c);
// cp850_upper of every byte, made once: for the loops that fold every character of a text.
const std::array<unsigned char, 256>& cp850_upper_table();

// Code page 850 text as UTF-8.
std::string cp850_to_utf8(std::string_view text);
// The same without a copy for ASCII text, which is the same in both: the text itself, else its
// UTF-8 form kept in `buffer` (whose room is used again by the next call).
std::string_view cp850_as_utf8(std::string_view text, std::string& buffer);

// UTF-8 text as code page 850; a character without a code page 850 form, and every byte
// that is not part of valid UTF-8, becomes "?".
std::string utf8_to_cp850(std::string_view text);

// The length of the UTF-8 sequence that a lead byte begins (1 for ASCII); 0 when no valid
// sequence begins with it.
std::size_t utf8_sequence_length(unsigned char lead);

// Decodes one UTF-8 sequence at text[i]: its length, or 0 when it is not valid (overlong, a
// surrogate, beyond U+10FFFF, cut short).
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& code_point);

// Whether the bytes are valid UTF-8 (overlong forms and surrogates are not).
bool is_valid_utf8(std::string_view text);

// The code page 850 byte of a Unicode code point, or '?' when it has none.
unsigned char cp850_from_code_point(char32_t code_point);

// The Unicode code point of a code page 850 byte.
char32_t cp850_code_point(unsigned char c);

// Appends the UTF-8 form of a Unicode code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kav
