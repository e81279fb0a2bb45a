#include "common/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace kav::test {
namespace {

TEST(Ascii, CaseOfLettersOnly) {
  struct Case {
    std::string text, upper, lower;
  } cases[] = {
      {"char(10)", "CHAR(10)", "char(10)"},
      {"Zip_Code9", "ZIP_CODE9", "zip_code9"},
      {"@[`{", "@[`{", "@[`{"},                 // the neighbours of the letters
      {"\x82t\x90", "\x82T\x90", "\x82t\x90"},  // bytes above ASCII stay, even accented letters
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_upper(c.text), c.upper) << c.text;
    EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
  }
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    EXPECT_EQ(ascii_upper(c) != ascii_lower(c), letter) << b;
    EXPECT_EQ(ascii_upper(ascii_lower(c)), ascii_upper(c)) << b;
  }
}

TEST(Ascii, PlainAsciiText) {
  struct Case {
    std::string text;
    bool ascii;
  } cases[] = {
      {"", true},
      {"BEVERLY HILLS 90210", true},
      {std::string(1, '\x7F'), true},
      {std::string(1, '\x80'), false},
      {"Do\xA4"
       "a",
       false},
      {"Doña", false},  // UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_ascii(c.text), c.ascii) << c.text;
}

// Texts are read eight bytes at a time: one byte above ASCII is found at every place of texts
// shorter than a word, of one word, and of several words with a few bytes over.
TEST(Ascii, ByteAboveAsciiAtEveryPlace) {
  for (const std::size_t length : {1u, 7u, 8u, 9u, 16u, 23u}) {
    const std::string plain(length, '\x7F');
    EXPECT_TRUE(is_ascii(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string text = plain;
      text[at] = '\x80';
      EXPECT_FALSE(is_ascii(text)) << length << " " << at;
      EXPECT_TRUE(is_ascii(std::string_view(text).substr(0, at))) << length << " " << at;
    }
  }
}

}  // namespace
}  // namespace kav::test
