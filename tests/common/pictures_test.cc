#include "common/pictures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/failure.h"

namespace kav::test {
namespace {

TEST(NumberForm, SignPlaceDigitsAndOneBlank) {
  struct Case {
    double value;
    std::string text;
  } cases[] = {
      {42, " 42 "},
      {-3, "-3 "},
      {0, " 0 "},
      {-0.0, " 0 "},
      {7, " 7 "},
      {-42, "-42 "},
      {1234567, " 1234567 "},
      {9999999, " 9999999 "},
      {2147483647, " 2147483647 "},
  };
  for (const auto& c : cases) EXPECT_EQ(number_form(c.value), c.text) << c.value;
}

TEST(RateText, FourDecimalsFromSixteenSignificantDigits) {
  struct Case {
    float value;
    std::string text;
  } cases[] = {
      {7.25f, "7.2500"},
      {0.5f, "0.5000"},
      {1234.5f, "1234.5000"},
      {0.0f, "0.0000"},
      {-0.0f, "0.0000"},
      {6.0f, "6.0000"},
      // Stored as 7.123449802398682: the digits written out decide, not the typed 7.12345.
      {7.1234498f, "7.1234"},
      {123.45675f, "123.4567"},  // 123.4567489624023
      {2.00005f, "2.0001"},      // 2.000050067901611
      {0.00015f, "0.0002"},      // 0.0001500000071246177
      {0.0001f, "0.0001"},       // 9.999999747378752e-05: rounds up into the first decimal
      {9.99996f, "10.0000"},     // the carry adds an integer digit
      {0.99999f, "1.0000"},
      {-7.25f, "-7.2500"},
      {-2.00005f, "-2.0001"},
      {-0.00004f, "0.0000"},  // no "-" for a value that rounds to zero
      {-0.00005f, "0.0000"},  // stored as -4.999999873689376e-05, below the half
      {1e10f, "10000000000.0000"},
      {3.4e38f, "339999995214436400000000000000000000000.0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(rate_text(c.value), c.text) << c.value;
}

TEST(RateText, NoFormForAnInfiniteValue) {
  EXPECT_THROW(rate_text(std::numeric_limits<float>::infinity()), Failure);
  EXPECT_THROW(rate_text(-std::numeric_limits<float>::infinity()), Failure);
  EXPECT_THROW(rate_text(std::numeric_limits<float>::quiet_NaN()), Failure);
}

TEST(PercentField, OneDecimalRightAlignedInFive) {
  struct Case {
    double value;
    std::string field;
  } cases[] = {
      {0.5, "  0.5"},    {0, "  0.0"},        {0.04, "  0.0"},   {0.05, "  0.1"},
      {0.15, "  0.2"},   {0.96, "  1.0"},     {5, "  5.0"},      {12.34, " 12.3"},
      {99.95, "100.0"},  {100, "100.0"},      {999.94, "999.9"}, {999.96, "%1000.0"},
      {1000, "%1000.0"}, {1234.5, "%1234.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_field(c.value), c.field) << c.value;
}

TEST(CompletePicture, TextFieldAndPercentSign) {
  EXPECT_EQ(complete_picture(50), "Complete:   50.0%");
  EXPECT_EQ(complete_picture(0.04), "Complete:    0.0%");
  EXPECT_EQ(complete_picture(100), "Complete:  100.0%");
  EXPECT_EQ(complete_picture(999.96), "Complete:  %1000.0%");
}

}  // namespace
}  // namespace kav::test
