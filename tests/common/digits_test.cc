#include "common/digits.h"

#include <gtest/gtest.h>

#include <string>

namespace kav::test {
namespace {

TEST(Digits, ZeroToNineAndNothingElse) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(is_digit(c), b >= '0' && b <= '9') << b;
  }
}

TEST(Digits, WholeTextsAndAnyDigit) {
  struct Case {
    std::string text;
    bool all, any;
  } cases[] = {
      {"", false, false},
      {"0", true, true},
      {"0123456789", true, true},
      {"12345-6789", false, true},
      {" 12", false, true},
      {"12 ", false, true},
      {"+.", false, false},
      {std::string("1\0"
                   "2",
                   3),
       false, true},
      {"\xd9\xb3", false, false},  // an Arabic-Indic digit in UTF-8 is no digit here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(all_digits(c.text), c.all) << c.text;
    EXPECT_EQ(any_digit(c.text), c.any) << c.text;
  }
}

}  // namespace
}  // namespace kav::test
