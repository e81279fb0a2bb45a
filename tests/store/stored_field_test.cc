/*
 * Converts record fields from code page 850 to the UTF-8 text that is stored and back again, each
 * direction checked against its own table of cases.
 */
#include "store/stored_field.h"

#include <gtest/gtest.h>

#include <string>

namespace kav::test {
namespace {

using store::put_stored_field;
using store::stored_form;

TEST(StoredField, StoredWithoutTrailingBlanksInUtf8) {
  struct Case {
    std::string field, stored;
  } cases[] = {
      {"CA   ", "CA"},
      {"  LOS ANGELES ", "  LOS ANGELES"},  // leading blanks stay
      {"     ", ""},
      {"PE\xA5"
       "A ",
       "PEÑA"},
  };
  for (const auto& c : cases) EXPECT_EQ(stored_form(c.field), c.stored) << c.field;
}

TEST(StoredField, ReadBackCutOrBlankFilled) {
  struct Case {
    std::string stored;
    std::size_t width;
    std::string field;
  } cases[] = {
      {"CA", 5, "CA   "},
      {"LOS ANGELES", 3, "LOS"},
      {"", 2, "  "},
      {"PEÑA", 6,
       "PE\xA5"
       "A  "},
      {"PEÑA", 3, "PE\xA5"},  // cut by characters of code page 850, not bytes of UTF-8
      {"€", 2, "? "},
  };
  for (const auto& c : cases) {
    // The buffer starts full of x, so a position left unwritten shows as a difference. A character
    // that code page 850 lacks, the euro sign, becomes a question mark.
    std::string field(c.width, 'x');
    put_stored_field(field.data(), c.width, c.stored);
    EXPECT_EQ(field, c.field) << c.stored;
  }
}

}  // namespace
}  // namespace kav::test
