#include "console/item_reading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kav::test {

using namespace kav::console;
namespace {

TEST(ReadItem, TypedLines) {
  struct Case {
    std::string line;
    std::optional<std::string> item;  // nothing: "Redo from start"
  } cases[] = {
      {"yes", "yes"},
      {"", ""},
      {"   ", ""},
      {" yes ", "yes"},
      {"a,b", std::nullopt},
      {"a,", std::nullopt},
      {",a", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"  \" a b \"  ", " a b "},
      {"\"\"", ""},
      {"\"open to the end", "open to the end"},
      {"\"ab\"c", std::nullopt},
      {"\"ab\" c", std::nullopt},
      {"\"a\",b", std::nullopt},
      {"\"ab\" \t ", "ab"},
      {"\t\tyes", "yes"},
      {"\t \"x\"\t", "x"},
      {"a\tb", "a\tb"},
      {"a b  c  ", "a b  c"},
      {"a\t", "a\t"},  // only blanks are dropped at the end of an unquoted item
      {"Do\xA4"
       "a Ana",
       "Do\xA4"
       "a Ana"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_item(c.line), c.item) << '[' << c.line << ']';
}

TEST(NormaliseReply, UpperCaseWithoutOuterBlanks) {
  struct Case {
    std::string reply, normal;
  } cases[] = {
      {"", ""},
      {"    ", ""},
      {" yes ", "YES"},
      {"a b", "A B"},
      {"  Mixed Case  ", "MIXED CASE"},
      {"\tx", "\tX"},    // tabs are not blanks here
      {"\xA4", "\xA5"},  // ñ
      {"\x82", "\x90"},  // é
      {"\x98", "Y"},     // ÿ
      {"\xA6", "A"},     // ª
      {"\xBA", "\xBA"},  // a box-drawing character has no case
      {"\xA7", "O"},     // º
      {"q1", "Q1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalise_reply(c.reply), c.normal) << '[' << c.reply << ']';
}

TEST(Contains, AnywhereInTheReply) {
  EXPECT_TRUE(contains("YES", 'Y'));
  EXPECT_TRUE(contains("OKAY", 'Y'));
  EXPECT_FALSE(contains("NO", 'Y'));
  EXPECT_FALSE(contains("", 'Q'));
}

}  // namespace
}  // namespace kav::test
