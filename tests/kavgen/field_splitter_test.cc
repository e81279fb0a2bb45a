#include "kavgen/field_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/fixed_text.h"
#include "tests/harness/case_names.h"

namespace kav::kavgen {
namespace {

using namespace std::string_literals;

struct TokenCase {
  std::string_view name;
  std::string text;
  std::string delimiters;
  std::ptrdiff_t position;
  std::string token;
  std::ptrdiff_t position_after;
};

// Every row of the position table, the position rules and the delimiter set rules.
const TokenCase kTokenCases[] = {
    {"ended by a delimiter", "ab|cd", "|", 1, "ab", 4},
    {"second token runs to the end", "ab|cd", "|", 4, "cd", 6},
    {"delimiter right at the position", "|cd", "|", 1, "", 2},
    {"delimiter at a later position", "ab||cd", "|", 4, "", 5},
    {"position one past the end", "abc", "|", 4, "", 3},
    {"position further past the end", "abc", "|", 9, "", 8},
    {"only blanks remain", "ab|   ", "|", 4, "", 6},
    {"only TABs and NULs remain", "ab|\t\0\t"s, "|", 4, "", 6},
    {"empty text leaves the position", "", "|", 7, "", 7},
    {"position zero counts as one", "ab|c", "|", 0, "ab", 4},
    {"negative position counts as one", "ab|c", "|", -5, "ab", 4},
    {"leading blanks stay in the token", "  ab|c", "|", 1, "  ab", 6},
    {"leading TAB and NUL stay", "\t\0x|y"s, "|", 1, "\t\0x"s, 5},
    {"blanks then a delimiter are a token", "  |x", "|", 1, "  ", 4},
    {"trailing blanks stay", "ab  |x", "|", 1, "ab  ", 6},
    {"leading blank is no delimiter", " a b", " ", 1, " a", 4},
    {"empty delimiter set runs to the end", "a|b c", "", 1, "a|b c", 6},
    {"any of several delimiters", "ab;cd,ef", ",;", 1, "ab", 4},
    {"only the first ten delimiters count", "abcdefghijklmXn", "0123456789X", 1, "abcdefghijklmXn",
     16},
    {"the tenth delimiter counts", "abc9def", "012345678912", 1, "abc", 5},
    {"single character to the end", "x", "|", 1, "x", 2},
};

class NextTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTest, TokenAndPosition) {
  const TokenCase& c = GetParam();
  std::ptrdiff_t position = c.position;
  const std::string text = c.text;
  EXPECT_EQ(next_token(position, text, c.delimiters), c.token);
  EXPECT_EQ(position, c.position_after);
  EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(PositionTable, NextTokenTest, ::testing::ValuesIn(kTokenCases),
                         kav::test::ByCaseName{});

TEST(NextTokenTest, WalksALineToItsEnd) {
  const std::string line = "00501|NY|36103|Holtsville|Suffolk";
  std::ptrdiff_t position = 1;
  std::vector<std::string> tokens;
  for (std::string_view t; !(t = next_token(position, line, "|")).empty();) tokens.emplace_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"00501", "NY", "36103", "Holtsville", "Suffolk"}));
  EXPECT_EQ(position, static_cast<std::ptrdiff_t>(line.size()));
}

struct Columns {
  std::string zip_code, state, area, city, county;
};

Columns columns_of(const LocationRecord& r) {
  return {std::string(text_of(r.zip_code)), std::string(text_of(r.state)),
          std::string(text_of(r.area)), std::string(text_of(r.city)),
          std::string(text_of(r.county))};
}

struct SplitCase {
  std::string_view name;
  std::string line;
  Columns columns;  // unpadded; each is compared blank-filled to its width
};

const SplitCase kSplitCases[] = {
    {"five fields",
     "00501|NY|36103|Holtsville|Suffolk",
     {"00501", "NY", "36103", "Holtsville", "Suffolk"}},
    {"trailing bar",
     "00501|NY|36103|Holtsville|Suffolk|",
     {"00501", "NY", "36103", "Holtsville", "Suffolk"}},
    {"bar then blanks",
     "00501|NY|36103|Holtsville|Suffolk|   ",
     {"00501", "NY", "36103", "Holtsville", "Suffolk"}},
    {"leading blank in state",
     "10001| NY|36061|New York|New York",
     {"10001", " N", "36061", "New York", "New York"}},
    {"field of blanks",
     "10001|NY|   |New York|New York",
     {"10001", "NY", "", "New York", "New York"}},
    {"TAB and NUL at a field start", "1|\tNY|\0A|c|d"s, {"1", "\tN", "\0A"s, "c", "d"}},
    {"zip code cut to ten", "123456789012|NY|a|b|c", {"1234567890", "NY", "a", "b", "c"}},
    {"short city padded", "1|NY|a|Ada|c", {"1", "NY", "a", "Ada", "c"}},
    {"long county cut",
     "1|NY|a|b|" + std::string(30, 'K'),
     {"1", "NY", "a", "b", std::string(25, 'K')}},
    {"six fields", "1|NY|a|b|c|6", {"1", "NY", "a", "b", "c"}},
    {"nine fields", "1|NY|a|b|c|6|7|8|9", {"1", "NY", "a", "b", "c"}},
    {"twelve fields", "1|NY|a|b|c|6|7|8|9|10|11|12", {"1", "NY", "a", "b", "c"}},
    {"quotes commas semicolons",
     "\"1\"|N,|a;b|\"Ada, OK\"|x;y",
     {"\"1\"", "N,", "a;b", "\"Ada, OK\"", "x;y"}},
    {"empty line", "", {"", "", "", "", ""}},
    {"two bars in a row",
     "00801|NY||Holtsville|Suffolk",
     {"00801", "NY", "", "Holtsville", "Suffolk"}},
    {"two empty fields", "1|NY|||c", {"1", "NY", "", "", "c"}},
    {"empty last field", "1|NY|a|b|", {"1", "NY", "a", "b", ""}},
    {"line ends early", "1|NY|a", {"1", "NY", "a", "", ""}},
    {"leading bar", "|NY|a|b|c", {"", "NY", "a", "b", "c"}},
    {"bars only", "|||||", {"", "", "", "", ""}},
};

class SplitLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLineTest, Columns) {
  const SplitCase& c = GetParam();
  // A full line first, so that a short line shows whether it carries values over.
  FieldTable fields;
  LocationRecord record;
  split_line("99999|ZZ|99999|Carry City|Carry County", fields, record);
  split_line(c.line, fields, record);
  const Columns got = columns_of(record);
  EXPECT_EQ(got.zip_code, fit_text(c.columns.zip_code, 10));
  EXPECT_EQ(got.state, fit_text(c.columns.state, 2));
  EXPECT_EQ(got.area, fit_text(c.columns.area, 25));
  EXPECT_EQ(got.city, fit_text(c.columns.city, 25));
  EXPECT_EQ(got.county, fit_text(c.columns.county, 25));
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitLineTest, ::testing::ValuesIn(kSplitCases),
                         kav::test::ByCaseName{});

TEST(FieldTableTest, SlotsCarryOverAndStayInside) {
  FieldTable fields;
  LocationRecord record;
  split_line("1|NY|a|b|c|six|seven|eight", fields, record);
  EXPECT_EQ(fields.slots[5], "six");
  EXPECT_EQ(fields.slots[7], "eight");
  EXPECT_EQ(fields.slots[8], "");  // the empty token that ended the split

  split_line("2|NJ", fields, record);
  EXPECT_EQ(fields.slots[0], "2");
  EXPECT_EQ(fields.slots[1], "NJ");
  EXPECT_EQ(fields.slots[2], "");
  // Slots the short split did not reach keep the earlier line's tokens.
  EXPECT_EQ(fields.slots[3], "b");
  EXPECT_EQ(fields.slots[6], "seven");
  EXPECT_EQ(std::string(text_of(record.city)), std::string(25, ' '));

  split_line("1|2|3|4|5|6|7|8|9|10|11|12|13", fields, record);
  EXPECT_EQ(fields.slots[9], "10");
  EXPECT_EQ(std::string(text_of(record.county)), fit_text("5", 25));
}

TEST(FieldTableTest, VeryLongLineSplits) {
  const std::string city(100000, 'c');
  FieldTable fields;
  LocationRecord record;
  split_line(std::string(70000, ' ') + "1|NY|a|" + city + "|Kings", fields, record);
  EXPECT_EQ(std::string(text_of(record.zip_code)), std::string(10, ' '));
  EXPECT_EQ(std::string(text_of(record.state)), "NY");
  EXPECT_EQ(std::string(text_of(record.city)), std::string(25, 'c'));
  EXPECT_EQ(std::string(text_of(record.county)), fit_text("Kings", 25));
}

}  // namespace
}  // namespace kav::kavgen
