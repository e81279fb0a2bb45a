#include "rates/rate_units.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "common/number_value.h"
#include "common/pictures.h"

namespace {

using kav::rates::RateScale;
using kav::rates::RateUnits;

struct ReadCase {
  std::string text;
  RateScale scale;
  std::optional<std::string> rate_text;  // nothing when the text is not a number
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << "[" << c.text << "] " << (c.scale == RateScale::Fraction ? "fraction" : "percent");
}

class ReadRate : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadRate, GivesTheRateTextOrNothing) {
  const ReadCase& c = GetParam();
  const auto units = kav::rates::read_rate(c.text, c.scale);
  ASSERT_EQ(units.has_value(), c.rate_text.has_value());
  if (units) {
    EXPECT_EQ(kav::rates::units_text(*units), *c.rate_text);
  }
}

constexpr auto F = RateScale::Fraction;
constexpr auto P = RateScale::Percent;

INSTANTIATE_TEST_SUITE_P(Texts, ReadRate,
                         testing::Values(
                             // The vendors' fractions, to six decimals.
                             ReadCase{"0.0975", F, "9.7500"}, ReadCase{"0.097500", F, "9.7500"},
                             ReadCase{"0.1", F, "10.0000"}, ReadCase{"0.0625", F, "6.2500"},
                             ReadCase{".08875", F, "8.8750"}, ReadCase{"0.0725005", F, "7.2501"},
                             ReadCase{"0.07250049", F, "7.2500"}, ReadCase{"0", F, "0.0000"},
                             ReadCase{"1", F, "100.0000"},
                             // Percents, as the shops and our CSV write them.
                             ReadCase{"9.75", P, "9.7500"}, ReadCase{"7.2500", P, "7.2500"},
                             ReadCase{"6", P, "6.0000"}, ReadCase{".25", P, "0.2500"},
                             ReadCase{" 8.25 ", P, "8.2500"}, ReadCase{"+1.5", P, "1.5000"},
                             ReadCase{"-1.5", P, "-1.5000"}, ReadCase{"8.12345", P, "8.1235"},
                             ReadCase{"8.12344", P, "8.1234"}, ReadCase{"0007.25", P, "7.2500"},
                             // Not numbers.
                             ReadCase{"", P, std::nullopt}, ReadCase{".", P, std::nullopt},
                             ReadCase{"6.", P, std::nullopt}, ReadCase{"abc", P, std::nullopt},
                             ReadCase{"7,25", P, std::nullopt}, ReadCase{"7.2.5", P, std::nullopt},
                             ReadCase{"1e2", P, std::nullopt}, ReadCase{"9.75%", P, std::nullopt},
                             ReadCase{"--1", P, std::nullopt}, ReadCase{"7 25", P, std::nullopt}));

TEST(ReadRate, HugeNumbersStayFarOutsideTheRange) {
  const auto units = kav::rates::read_rate("123456789012345678901234567890", RateScale::Percent);
  ASSERT_TRUE(units);
  EXPECT_GT(*units, kav::rates::kHighestRate);
  const auto negative =
      kav::rates::read_rate("-123456789012345678901234567890", RateScale::Percent);
  ASSERT_TRUE(negative);
  EXPECT_LT(*negative, 0);
}

// Every rate an import can write reads the same as the update pass would write it.
TEST(UnitsText, AgreesWithTheRatePictureOverTheWholeRange) {
  for (RateUnits units = 0; units <= kav::rates::kHighestRate; ++units) {
    const std::string text = kav::rates::units_text(units);
    ASSERT_EQ(text, kav::rate_text(kav::to_single(static_cast<double>(units) / 10000))) << units;
    ASSERT_EQ(kav::rates::stored_units(text), units) << text;
  }
}

TEST(StoredUnits, ReadsStoredRateTexts) {
  EXPECT_EQ(kav::rates::stored_units("6.6000    "), 66000);
  EXPECT_EQ(kav::rates::stored_units("7.25"), 72500);
  EXPECT_EQ(kav::rates::stored_units(""), 0);
  EXPECT_EQ(kav::rates::stored_units("  12.5"), 125000);
}

// Plain decimals are counted digit by digit; every other form is read as a number. Both give
// the number's units rounded, a half away from zero.
TEST(StoredUnits, PlainDecimalsAndOtherFormsAlike) {
  const std::pair<const char*, kav::rates::RateUnits> cases[] = {
      {"-0.0001", -1},
      {"+3.5", 35000},
      {"0", 0},
      {"-0", 0},
      {"12.", 120000},
      {"9999999999.9999", 99999999999999},
      {"7.25001", 72500},
      {"7.24996", 72500},
      {"1e1", 100000},
      {" 7 .25", 72500},
      {"7.25x", 72500},
      {".5", 5000},
      {"12345678901", 123456789010000},
      {"-0.00006", -1},
      {"\t7.25", 72500},
  };
  for (const auto& [text, units] : cases) {
    EXPECT_EQ(kav::rates::stored_units(text), units) << text;
  }
}

// Another program's number too large to hold is far outside every range, its sign kept, and
// written back without an overflow.
TEST(StoredUnits, NumbersTooLargeToHold) {
  for (const std::string text : {"7e9021", "1e300", "-1e300", "99999999999999999999"}) {
    const auto units = kav::rates::stored_units(text);
    EXPECT_GT(units < 0 ? -units : units, 1'000'000 * kav::rates::kHighestRate) << text;
    EXPECT_EQ(units < 0, text.front() == '-') << text;
    const std::string back = kav::rates::units_text(units);
    EXPECT_EQ(kav::rates::stored_units(back), units) << back;
  }
}

}  // namespace
