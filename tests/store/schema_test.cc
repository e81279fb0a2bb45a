#include "store/schema.h"

#include <gtest/gtest.h>

#include <string>

namespace kav::test {
namespace {

using store::declared_width;
using store::is_text_type;
using store::kUnlimited;

TEST(Schema, TextTypesByTheAffinityRule) {
  struct Case {
    std::string type;
    bool text;
  } cases[] = {
      {"CHAR(10)", true},
      {"varchar(3)", true},
      {"NCHAR(4)", true},
      {"Text", true},
      {"clob", true},
      {"CHARINT(3)", false},
      {"int", false},
      {"BigInt", false},
      {"BLOB", false},
      {"REAL", false},
      {"", false},
      {"NUMERIC", false},
      {"POINT", false},  // "INT" anywhere decides first
      {"CHARACTER VARYING", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_text_type(c.type), c.text) << c.type;
}

TEST(Schema, DeclaredWidth) {
  struct Case {
    std::string type;
    std::size_t width;
  } cases[] = {
      {"CHAR(10)", 10},
      {"CHAR( 7)", 7},
      {"CHAR(3, 2)", 3},
      {"TEXT", kUnlimited},
      {"CHAR()", kUnlimited},
      {"CHAR(x)", kUnlimited},
      {"CHAR(99999999999999999999999999)", kUnlimited / 20},  // no overflow
      {"CHAR(0)", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(declared_width(c.type), c.width) << c.type;
}

}  // namespace
}  // namespace kav::test
