#include "rates/zip_patterns.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ZipCase {
  std::string text;
  std::optional<std::string> zip;
};

void PrintTo(const ZipCase& c, std::ostream* os) {
  *os << "[" << c.text << "]";
}

class FiveDigitZip : public testing::TestWithParam<ZipCase> {};

TEST_P(FiveDigitZip, RestoresOrRefuses) {
  EXPECT_EQ(kav::rates::five_digit_zip(GetParam().text), GetParam().zip);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FiveDigitZip,
    testing::Values(ZipCase{"06001", "06001"}, ZipCase{"6001", "06001"}, ZipCase{"501", "00501"},
                    ZipCase{" 90210 ", "90210"}, ZipCase{"90210-1234", "90210"},
                    ZipCase{"90210 1234", "90210"}, ZipCase{"902101234", "90210"},
                    ZipCase{"", std::nullopt}, ZipCase{"9021a", std::nullopt},
                    ZipCase{"902101", std::nullopt}, ZipCase{"90210-12", std::nullopt},
                    ZipCase{"6001.0", std::nullopt}, ZipCase{"-6001", std::nullopt}));

struct FormsCase {
  std::string typed;
  std::vector<std::string> forms;
};

void PrintTo(const FormsCase& c, std::ostream* os) {
  *os << "[" << c.typed << "]";
}

class ZipForms : public testing::TestWithParam<FormsCase> {};

TEST_P(ZipForms, MostExactFirstFiveDigitsLast) {
  EXPECT_EQ(kav::rates::zip_forms(GetParam().typed), GetParam().forms);
}

const std::vector<std::string> kPlus4Forms = {"75001-1234", "750011234", "75001"};

INSTANTIATE_TEST_SUITE_P(
    Typed, ZipForms,
    testing::Values(FormsCase{"75001", {"75001"}}, FormsCase{" 75001\t", {"75001"}},
                    FormsCase{"75001-1234", kPlus4Forms}, FormsCase{"750011234", kPlus4Forms},
                    FormsCase{"75001 1234", kPlus4Forms}, FormsCase{" 75001-1234 ", kPlus4Forms},
                    // A rate keeper types every digit: the lost zeros a table's zip code gets
                    // back are a wrong zip code here.
                    FormsCase{"7500", {}}, FormsCase{"", {}}, FormsCase{"7500a", {}},
                    FormsCase{"750012", {}}, FormsCase{"75001-123", {}},
                    FormsCase{"75001_1234", {}}, FormsCase{"7500-11234", {}},
                    FormsCase{"75001--234", {}}, FormsCase{"75001-12345", {}}));

// A pattern shown as "low..high", "low*" or "!" when the text is none; " padded" follows a single
// zip code whose leading zeros were put back.
std::string shown(const std::optional<kav::rates::ZipPattern>& pattern) {
  if (!pattern) return "!";
  if (pattern->prefix) return pattern->low + "*";
  return pattern->low + ".." + pattern->high + (pattern->padded ? " padded" : "");
}

struct PatternCase {
  std::string text;
  bool dash_ranges;
  std::string pattern;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << "[" << c.text << "]";
}

class ZipPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(ZipPatterns, ReadAsSingleRangeOrWildcard) {
  EXPECT_EQ(shown(kav::rates::zip_pattern(GetParam().text, GetParam().dash_ranges)),
            GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ZipPatterns,
    testing::Values(PatternCase{"90210", false, "90210..90210"},
                    PatternCase{"6001", false, "06001..06001 padded"},
                    PatternCase{" 501 ", false, "00501..00501 padded"},
                    PatternCase{"06001", false, "06001..06001"},
                    PatternCase{"060011234", false, "06001..06001"},
                    PatternCase{"12345...12350", false, "12345..12350"},
                    PatternCase{"6001...6010", false, "06001..06010"},
                    PatternCase{"12350...12345", false, "!"}, PatternCase{"12345...", false, "!"},
                    PatternCase{"902*", false, "902*"}, PatternCase{"*", false, "*"},
                    PatternCase{"9a*", false, "!"}, PatternCase{"9*2", false, "!"},
                    PatternCase{"12345-12350", false, "!"},
                    PatternCase{"12345-12350", true, "12345..12350"},
                    PatternCase{"12345-6789", true, "12345..12345"},
                    PatternCase{"00501-6789", true, "00501..00501"},
                    PatternCase{"12350-12345", true, "!"}));

TEST(ZipPatternList, SplitsAtSemicolons) {
  std::string bad;
  const auto patterns = kav::rates::zip_pattern_list("12345; 902*;;12300...12310;", bad);
  EXPECT_EQ(bad, "");
  std::vector<std::string> texts;
  for (const auto& p : patterns) texts.push_back(shown(p));
  EXPECT_EQ(texts, (std::vector<std::string>{"12345..12345", "902*", "12300..12310"}));
}

TEST(ZipPatternList, NamesThePieceThatIsNotAPattern) {
  std::string bad;
  EXPECT_TRUE(kav::rates::zip_pattern_list("12345;ABCDE;12346", bad).empty());
  EXPECT_EQ(bad, "ABCDE");
}

}  // namespace
