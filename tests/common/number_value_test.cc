#include "common/number_value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "common/failure.h"
#include "tests/harness/case_names.h"

namespace {

struct ValueCase {
  std::string text;
  double value;
};

class NumericValue : public testing::TestWithParam<ValueCase> {};

TEST_P(NumericValue, ReadsTheNumberAtTheStart) {
  const auto& c = GetParam();
  EXPECT_EQ(kav::numeric_value(c.text), c.value) << "text [" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumericValue,
    testing::Values(
        // No digits at all reads as zero.
        ValueCase{"", 0.0}, ValueCase{"   ", 0.0}, ValueCase{"ABC", 0.0}, ValueCase{".", 0.0},
        ValueCase{"+", 0.0}, ValueCase{"-", 0.0}, ValueCase{"E5", 0.0}, ValueCase{"++1", 0.0},
        ValueCase{"+-1", 0.0}, ValueCase{"..5", 0.0},
        // Plain numbers, signs and the decimal point.
        ValueCase{"7.25", 7.25}, ValueCase{"7.2500", 7.25}, ValueCase{"+0.5", 0.5},
        ValueCase{"-.25", -0.25}, ValueCase{"5.", 5.0}, ValueCase{"0.1", 0.1},
        ValueCase{"123456789.123456789", 123456789.123456789},
        // Blanks, tabs, LF and CR are skipped anywhere, also after the sign and between digits.
        ValueCase{"7 1/2", 71.0}, ValueCase{"- 5", -5.0}, ValueCase{"\t1\n2\r3", 123.0},
        ValueCase{" 1 . 5 ", 1.5}, ValueCase{"7.2500    ", 7.25},
        // Reading stops at the first character that cannot continue the number.
        ValueCase{"1.2.3", 1.2}, ValueCase{"12abc", 12.0}, ValueCase{"5-3", 5.0},
        ValueCase{"7.25%", 7.25}, ValueCase{"3,5", 3.0},
        // Exponents with E or D in either case; a letter without digits ends the number.
        ValueCase{"1E-2", 0.01}, ValueCase{"1e2", 100.0}, ValueCase{"1D2", 100.0},
        ValueCase{"2d-1", 0.2}, ValueCase{"1 E + 2", 100.0}, ValueCase{"1E", 1.0},
        ValueCase{"1E+", 1.0}, ValueCase{"1EX5", 1.0}, ValueCase{"1E2.5", 100.0},
        ValueCase{"1E-400", 0.0}, ValueCase{"1E400", std::numeric_limits<double>::infinity()},
        ValueCase{"-1E400", -std::numeric_limits<double>::infinity()}),
    [](const testing::TestParamInfo<ValueCase>& info) {
      return kav::test::case_name(info.param.text);
    });

TEST(NumericValue, KeepsTheSignOfZero) {
  EXPECT_TRUE(std::signbit(kav::numeric_value("-0")));
  EXPECT_FALSE(std::signbit(kav::numeric_value("0")));
}

TEST(NumericValue, ReadsALongReply) {
  EXPECT_EQ(kav::numeric_value(std::string(255, '9')), std::stod(std::string(255, '9')));
  EXPECT_EQ(kav::numeric_value(std::string(254, '0') + "7"), 7.0);
}

struct SingleCase {
  double value;
  float single;
};

class ToSingle : public testing::TestWithParam<SingleCase> {};

TEST_P(ToSingle, RoundsToTheNearestSingle) {
  const auto& c = GetParam();
  EXPECT_EQ(kav::to_single(c.value), c.single) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToSingle,
    testing::Values(SingleCase{0.0, 0.0f}, SingleCase{7.25, 7.25f}, SingleCase{0.1, 0.1f},
                    SingleCase{-0.01, -0.01f}, SingleCase{7.1234498, 7.1234498f},
                    // 2^24 + 1 is not a single; the tie goes to the even neighbour.
                    SingleCase{16777217.0, 16777216.0f}, SingleCase{16777219.0, 16777220.0f},
                    SingleCase{1e-50, 0.0f}, SingleCase{FLT_MAX, FLT_MAX},
                    SingleCase{static_cast<double>(FLT_MAX) + 0x1p102, FLT_MAX},
                    SingleCase{-static_cast<double>(FLT_MAX) - 0x1p102, -FLT_MAX}),
    [](const testing::TestParamInfo<SingleCase>& info) {
      return kav::test::case_name(info.param.value);
    });

TEST(ToSingle, RefusesValuesBeyondSingleRange) {
  const double too_large[] = {static_cast<double>(FLT_MAX) + 0x1p103,
                              1e39,
                              -1e39,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
  for (double value : too_large) {
    try {
      kav::to_single(value);
      ADD_FAILURE() << "no failure for " << value;
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(failure.message(), "Overflow");
    }
  }
}

}  // namespace
