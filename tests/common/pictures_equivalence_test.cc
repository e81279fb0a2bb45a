// The quick forms of counts and percentages against the pictures' rules written out the long
// way, over every value the generator shows and many random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "common/pictures.h"

namespace kav::test {
namespace {

// The number form by its rule: a sign place, the digits of "%.0f", one blank.
std::string reference_number_form(double value) {
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
  const bool negative = value < 0 && std::string(digits) != "0";
  return (negative ? "-" : " ") + std::string(digits) + " ";
}

// A value by the pictures' rule: its decimal text of `significant` digits, rounded half up at
// `decimals` decimals, "-" only when something is left.
std::string reference_rounded(double value, int significant, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", significant - 1, std::fabs(value));
  std::string digits{text[0]};
  digits += std::string(text + 2, static_cast<std::size_t>(significant - 1));
  const int exponent = std::atoi(text + significant + 2);
  // Digits before the point (padded with zeros), and after it (zeros in front when small).
  const int point = exponent + 1;
  std::string integer = "0";
  std::string fraction = std::string(static_cast<std::size_t>(std::max(0, -point)), '0') + digits;
  if (point > 0) {
    integer = digits.substr(0, std::min(point, significant)) +
              std::string(static_cast<std::size_t>(std::max(0, point - significant)), '0');
    fraction = point < significant ? digits.substr(point) : "";
  }
  fraction.resize(static_cast<std::size_t>(decimals) + 1, '0');
  std::string kept = integer + fraction.substr(0, static_cast<std::size_t>(decimals));
  if (fraction.back() >= '5') {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0)
      kept.insert(0, "1");
    else
      ++kept[i];
  }
  std::string whole = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  return (value < 0 && !zero ? "-" : "") + whole + "." +
         kept.substr(kept.size() - static_cast<std::size_t>(decimals));
}

// The "###.#" field by its rule: 15 significant digits, one decimal, right-aligned in five
// characters, "%" in front when wider.
std::string reference_percent_field(double value) {
  const std::string text = reference_rounded(value, 15, 1);
  return text.size() > 5 ? "%" + text : std::string(5 - text.size(), ' ') + text;
}

TEST(PicturesEquivalence, ReferenceRulesHoldOnKnownForms) {
  EXPECT_EQ(reference_percent_field(0.15), "  0.2");
  EXPECT_EQ(reference_percent_field(999.96), "%1000.0");
  EXPECT_EQ(reference_percent_field(0.04), "  0.0");
  EXPECT_EQ(reference_percent_field(-0.05), " -0.1");
  EXPECT_EQ(reference_number_form(-0.4), " 0 ");
  EXPECT_EQ(reference_rounded(7.25f, 16, 4), "7.2500");
  EXPECT_EQ(reference_rounded(9.99996f, 16, 4), "10.0000");
  EXPECT_EQ(reference_rounded(0.0001f, 16, 4), "0.0001");
  EXPECT_EQ(reference_rounded(-0.00004f, 16, 4), "0.0000");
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

TEST(PicturesEquivalence, RateTextOfRandomRatesAndRatesNextToAHalf) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> rates(-100.0f, 2e6f);
  std::uniform_int_distribution<int> units(0, 999'999);
  for (int i = 0; i < 200'000; ++i) {
    const float rate = rates(random);
    ASSERT_EQ(rate_text(rate), reference_rounded(rate, 16, 4)) << rate;
    // Rates a few units of the last place from a half of the fifth decimal.
    float near = static_cast<float>((units(random) + 0.5) / 100000.0);
    for (int step = 0; step < 4; ++step, near = std::nextafter(near, 1e9f))
      ASSERT_EQ(rate_text(near), reference_rounded(near, 16, 4)) << near;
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
}  // namespace kav::test
