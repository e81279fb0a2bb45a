#include "common/quoted_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuotedInput, PrintableAsciiOnlyCutShort) {
  struct Case {
    std::string text, quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"+0.5", "\"+0.5\""},
      {"a \"b\" ~", "\"a \"b\" ~\""},
      {"\x1b[2J\r\n\t", "\"?[2J???\""},
      {"DO\xA5"
       "A",
       "\"DO?A\""},
      {"\xc3\xb1", "\"??\""},
      {std::string("a\0b", 3), "\"a?b\""},
      {std::string(40, 'x'), "\"" + std::string(40, 'x') + "\""},
      {std::string(41, 'x'), "\"" + std::string(40, 'x') + "...\""},
  };
  for (const auto& c : cases) EXPECT_EQ(kav::quoted_input(c.text), c.quoted) << c.text;
}

}  // namespace
