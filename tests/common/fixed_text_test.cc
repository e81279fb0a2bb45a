#include "common/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kav::test {
namespace {

using namespace std::string_literals;

// Trailing blanks are passed over eight at a time: runs of blanks shorter than a word, of whole
// words and across words end where the text does, blanks inside it and other bytes stay.
TEST(FixedText, TrimRightDropsTrailingBlanksOnly) {
  for (const std::string& text : {""s, "a"s, "ab cd"s, "\t"s, "x\0"s}) {
    for (const std::size_t blanks : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 25u}) {
      const std::string field = text + std::string(blanks, ' ');
      EXPECT_EQ(trim_right(field), text) << '"' << field << '"';
    }
  }
  EXPECT_EQ(trim_right(std::string(24, ' ') + "a" + std::string(8, ' ')),
            std::string(24, ' ') + "a");
  EXPECT_TRUE(trim_right(std::string(16, ' ')).empty());
}

}  // namespace
}  // namespace kav::test
