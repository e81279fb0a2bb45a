// The quick forms of counts and percentages against the pictures' rules written out the long
// way, over every value the generator shows and many random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "common/pictures.h"

namespace kav {
namespace {

// The number form by its rule: a sign place, the digits of "%.0f", one blank.
std::string reference_number_form(double value) {
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
  const bool negative = value < 0 && std::string(digits) != "0";
  return (negative ? "-" : " ") + std::string(digits) + " ";
}

// The "###.#" field by its rule: the value's 15 significant digits, rounded half up at the
// first decimal, right-aligned in five characters, "%" in front when wider.
std::string reference_percent_field(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
  std::string digits{text[0]};
  digits += std::string(text + 2, 14);
  const int exponent = std::atoi(text + 17);
  // The digits as a whole number of hundred-trillionths below the point, as a decimal text of
  // the integer part, the first decimal and the rest.
  const int point = exponent + 1;  // digits before the decimal point
  std::string integer = point > 0 ? digits.substr(0, std::min<std::size_t>(point, 15)) : "0";
  if (point > 15) integer += std::string(point - 15, '0');
  const std::string fraction = point >= 0
                                   ? (point < 15 ? digits.substr(point) : "")
                                   : std::string(static_cast<std::size_t>(-point), '0') + digits;
  int first = fraction.empty() ? 0 : fraction[0] - '0';
  const bool up = fraction.size() > 1 && fraction[1] >= '5';
  if (up && ++first == 10) {
    first = 0;
    int i = static_cast<int>(integer.size()) - 1;
    while (i >= 0 && integer[i] == '9') integer[i--] = '0';
    if (i < 0)
      integer.insert(0, "1");
    else
      ++integer[i];
  }
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  const bool zero = integer == "0" && first == 0;
  std::string result =
      (value < 0 && !zero ? "-" : "") + integer + "." + static_cast<char>('0' + first);
  return result.size() > 5 ? "%" + result : std::string(5 - result.size(), ' ') + result;
}

TEST(PicturesEquivalence, ReferenceRulesHoldOnKnownForms) {
  EXPECT_EQ(reference_percent_field(0.15), "  0.2");
  EXPECT_EQ(reference_percent_field(999.96), "%1000.0");
  EXPECT_EQ(reference_percent_field(0.04), "  0.0");
  EXPECT_EQ(reference_percent_field(-0.05), " -0.1");
  EXPECT_EQ(reference_number_form(-0.4), " 0 ");
}

TEST(PicturesEquivalence, EveryProgressPercentageOfAMillionLines) {
  for (int count = 0; count <= 1'100'000; ++count) {
    const double value = static_cast<double>(count) * 100.0 / 42986.0;
    ASSERT_EQ(percent_field(value), reference_percent_field(value)) << count;
  }
}

TEST(PicturesEquivalence, RandomValuesAndValuesNextToAHalf) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-2e6, 2e6);
  std::uniform_int_distribution<int> tenths(0, 9'999'999);
  for (int i = 0; i < 200'000; ++i) {
    const double value = wide(random);
    ASSERT_EQ(percent_field(value), reference_percent_field(value)) << value;
    // A half of the first dropped decimal and its neighbours a few units of the last place away.
    const double half = (tenths(random) + 0.5) / 10.0;
    for (int steps : {-3, -1, 0, 1, 3}) {
      double near = half;
      for (int s = 0; s < std::abs(steps); ++s) near = std::nextafter(near, steps < 0 ? 0.0 : 1e9);
      ASSERT_EQ(percent_field(near), reference_percent_field(near)) << near;
    }
  }
}

TEST(PicturesEquivalence, NumberFormOfWholeAndBrokenNumbers) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<long long> whole(-(1LL << 60), 1LL << 60);
  std::uniform_real_distribution<double> broken(-1e6, 1e6);
  for (int count = -1000; count <= 100'000; ++count)
    ASSERT_EQ(number_form(count), reference_number_form(count)) << count;
  for (int i = 0; i < 100'000; ++i) {
    const double big = static_cast<double>(whole(random));
    ASSERT_EQ(number_form(big), reference_number_form(big)) << big;
    const double value = broken(random);
    ASSERT_EQ(number_form(value), reference_number_form(value)) << value;
  }
  for (double edge : {9007199254740991.0, 9007199254740992.0, -9007199254740993.0, 1e300, -0.0})
    EXPECT_EQ(number_form(edge), reference_number_form(edge)) << edge;
}

}  // namespace
}  // namespace kav
