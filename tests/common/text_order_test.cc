#include "common/text_order.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "common/cp850.h"
#include "store/collation.h"
#include "tests/store/collation_query.h"

namespace kav::test {

using namespace kav::store;
namespace {

struct OrderCase {
  std::string a;
  std::string b;
  int expected;
};

std::string repeated(char c, std::size_t count, std::string_view tail) {
  return std::string(count, c) + std::string(tail);
}

const std::vector<OrderCase>& order_cases() {
  static const std::vector<OrderCase> cases = {
      {"ABC", "abc", 0},
      {"aBc", "AbC", 0},
      {"ABC", "ABC   ", 0},
      {"", "     ", 0},
      {"", "", 0},
      {"A", "B", -1},
      {"b", "A", 1},
      {"ABD", "abc", 1},
      {"AB", "ABC", -1},
      {"AB C", "ABC", -1},  // a blank inside counts
      {" A", "A", -1},      // leading blanks count
      {"A\t", "A", -1},     // compared as if blank-filled
      {"\xA4", "\xA5", 0},  // ñ and Ñ
      {"Do\xA4"
       "a Ana",
       "DO\xA5"
       "A ANA",
       0},
      {"\x82", "\x90", 0},  // é and É
      {"\x82", "E", 1},     // an accented letter is not its plain letter
      {repeated('x', 255, "A"), repeated('X', 255, "B"), 0},
      {repeated('x', 254, "A"), repeated('x', 254, "B"), -1},
      {repeated('x', 255, ""), repeated('x', 255, "   Z"), 0},
      {repeated('\xA4', 255, "A"), repeated('\xA5', 255, "B"), 0},
      {repeated('\xA4', 254, "A"), repeated('\xA5', 254, "B"), -1},
  };
  return cases;
}

TEST(TextOrder, CasesAndTheirMirrors) {
  for (const auto& c : order_cases()) {
    EXPECT_EQ(compare_text(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(compare_text(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(TextOrder, FormsAreEqualExactlyForEqualTexts) {
  for (const auto& c : order_cases()) {
    EXPECT_EQ(text_order_form(c.a) == text_order_form(c.b), c.expected == 0)
        << '"' << c.a << "\" vs \"" << c.b << '"';
  }
  EXPECT_EQ(text_order_form("ab\x82  "), "AB\x90");
}

TEST(TextOrder, IsTransitiveOverTheCases) {
  std::vector<std::string> texts;
  for (const auto& c : order_cases()) {
    texts.push_back(c.a);
    texts.push_back(c.b);
  }
  for (const auto& a : texts)
    for (const auto& b : texts)
      for (const auto& c : texts)
        if (compare_text(a, b) <= 0 && compare_text(b, c) <= 0) {
          EXPECT_LE(compare_text(a, c), 0) << a << " | " << b << " | " << c;
        }
}

// The index collation is the same order on the UTF-8 form the files hold.
TEST(TextOrder, CollationOrdersStoredUtf8Alike) {
  CollationQuery collation;
  for (const auto& c : order_cases()) {
    EXPECT_EQ(collation.order(cp850_to_utf8(c.a), cp850_to_utf8(c.b)), c.expected)
        << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace kav::test
