#include "common/cp850.h"

#include <gtest/gtest.h>

namespace kav::test {
namespace {

TEST(Cp850, EveryByteRoundTripsThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = cp850_to_utf8(one);
    EXPECT_TRUE(is_valid_utf8(utf8)) << b;
    EXPECT_EQ(utf8_to_cp850(utf8), one) << b;
  }
}

TEST(Cp850, KnownLetters) {
  EXPECT_EQ(cp850_to_utf8("Do\xA4"
                          "a Ana"),
            "Doña Ana");
  EXPECT_EQ(utf8_to_cp850("DOÑA ANA"),
            "DO\xA5"
            "A ANA");
  EXPECT_EQ(utf8_to_cp850("Ç€"), "\x80?");  // the euro sign has no code page 850 form
}

TEST(Cp850, UpperCase) {
  struct Case {
    unsigned char small, capital;
  } cases[] = {
      {'a', 'A'},           {'z', 'Z'},           {'A', 'A'},           {'1', '1'},
      {0xA4, 0xA5} /* ñ */, {0x82, 0x90} /* é */, {0x81, 0x9A} /* ü */, {0x87, 0x80} /* ç */,
      {0x98, 'Y'} /* ÿ */,  {0xA6, 'A'} /* ª */,  {0xA7, 'O'} /* º */,  {0xE1, 0xE1} /* ß */,
      {0xA5, 0xA5} /* Ñ */, {0x9B, 0x9D} /* ø */,
  };
  for (const auto& c : cases) EXPECT_EQ(cp850_upper(c.small), c.capital) << int(c.small);
}

TEST(Cp850, AppendUtf8WritesEachFormLength) {
  struct Case {
    char32_t code_point;
    const char* bytes;
  } cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'\u00F1', "\xC3\xB1"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'\u2591', "\xE2\x96\x91"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, std::string("x") + c.bytes) << static_cast<unsigned>(c.code_point);
  }
}

TEST(Cp850, InvalidUtf8BecomesQuestionMarks) {
  struct Case {
    const char* bytes;
    const char* cp850;
  } cases[] = {
      {"\xC3", "?"},            // cut short
      {"\xC0\xAF", "??"},       // overlong
      {"\xED\xA0\x80", "???"},  // surrogate
      {"a\xFF"
       "b",
       "a?b"},                    // never valid
      {"\xF0\x9F\x98\x80", "?"},  // valid, but no code page 850 form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_cp850(c.bytes), c.cp850) << c.bytes;
  }
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
}  // namespace kav::test
