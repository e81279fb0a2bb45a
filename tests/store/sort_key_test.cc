#include "store/sort_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/cp850.h"
#include "common/text_order.h"

namespace kav::test {

using store::sort_key_of_cp850;
using store::sort_key_of_stored;

namespace {

int sign(int value) {
  return (value > 0) - (value < 0);
}

// The order SQLite gives texts under its built-in collation: bytes, then length.
int byte_order(const std::string& a, const std::string& b) {
  return sign(a.compare(b));
}

// Characters that meet at the edges of the order: controls below the blank, the blank, letters
// of both cases, code page 850 letters with and without a capital, and bytes above them.
const std::string& alphabet() {
  static const std::string characters =
      std::string("\x01\x09\x1f  \x21 aAzZ09~\x7f", 16) +
      "\x80\x87\x81\x9a\x82\x90\xa4\xa5\xe1\x98\xa6\xa7\xff\xfe\xb0";
  return characters;
}

std::string random_text(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet().size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet()[pick(random)];
  return text;
}

// Pairs that share a prefix and differ after it: a random tail, trailing blanks, a control
// byte, or nothing; prefixes up to and past the 255 characters that count.
std::vector<std::pair<std::string, std::string>> generated_pairs(int count) {
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<std::size_t> short_length(0, 6);
  const std::vector<std::size_t> prefixes = {0, 1, 3, 24, 250, 253, 254, 255, 256, 300};
  std::uniform_int_distribution<std::size_t> prefix(0, prefixes.size() - 1);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < count; ++i) {
    const std::string common = random_text(random, prefixes[prefix(random)]);
    std::string a = common + random_text(random, short_length(random));
    std::string b = common;
    switch (kind(random)) {
      case 0:
        b += random_text(random, short_length(random));
        break;
      case 1:
        b = a + std::string(short_length(random), ' ');
        break;
      case 2:
        b += std::string(short_length(random), ' ') + random_text(random, 1);
        break;
      case 3:
        b += std::string(1, static_cast<char>(1 + short_length(random)));
        break;
      case 4:
        for (char& c : b = a) c = static_cast<char>(cp850_upper(static_cast<unsigned char>(c)));
        break;
      default:
        break;
    }
    pairs.emplace_back(std::move(a), std::move(b));
  }
  return pairs;
}

int pair_count() {
  const char* from_environment = std::getenv("KAV_SORT_KEY_PAIRS");
  return from_environment != nullptr ? std::atoi(from_environment) : 20000;
}

TEST(SortKey, OrdersCodePage850TextsAsCompareText) {
  for (const auto& [a, b] : generated_pairs(pair_count())) {
    const int expected = compare_text(a, b);
    ASSERT_EQ(byte_order(sort_key_of_cp850(a), sort_key_of_cp850(b)), expected)
        << testing::PrintToString(a) << " against " << testing::PrintToString(b);
    ASSERT_EQ(byte_order(sort_key_of_cp850(b), sort_key_of_cp850(a)), -expected);
  }
}

TEST(SortKey, OrdersStoredTextsAsTheCollation) {
  for (const auto& [a, b] : generated_pairs(pair_count())) {
    const std::string stored_a = cp850_to_utf8(a);
    const std::string stored_b = cp850_to_utf8(b);
    ASSERT_EQ(byte_order(sort_key_of_stored(stored_a), sort_key_of_stored(stored_b)),
              compare_utf8_text(stored_a, stored_b))
        << testing::PrintToString(stored_a) << " against " << testing::PrintToString(stored_b);
  }
}

// The cases at the edges of the order, each with what compare_text says of it.
TEST(SortKey, EdgesOfTheOrder) {
  struct Case {
    std::string a;
    std::string b;
    int expected;
  };
  const std::vector<Case> cases = {
      {"A", "A\x01", 1},
      {"A", "A \x01", 1},
      {"A", "A  B", -1},
      {"A  ", "A", 0},
      {"", "  ", 0},
      {"", std::string(1, '\x01'), 1},
      {"ab", "AB", 0},
      {"\xa4", "\xa5", 0},
      {"A B", "A\x01", 1},
      {"A  B", "A \x01", 1},
      {"A B", "AB", -1},
      {std::string(255, 'x') + "A", std::string(255, 'X') + "B", 0},
      {std::string(254, 'x') + "A", std::string(254, 'x') + "B", -1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(compare_text(c.a, c.b), c.expected) << testing::PrintToString(c.a);
    EXPECT_EQ(byte_order(sort_key_of_cp850(c.a), sort_key_of_cp850(c.b)), c.expected)
        << testing::PrintToString(c.a) << " against " << testing::PrintToString(c.b);
  }
}

TEST(SortKey, IsUtf8WithoutZeroBytes) {
  for (const auto& [a, b] : generated_pairs(2000)) {
    const std::string key = sort_key_of_cp850(a);
    EXPECT_TRUE(is_valid_utf8(key));
    EXPECT_EQ(key.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace kav::test
