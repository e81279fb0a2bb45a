#include "rates/rate_units.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/fixed_text.h"
#include "common/number_value.h"
#include "rates/rate_number.h"

namespace kav::rates {

namespace {

// Far outside any range a caller checks, for numbers too long to hold.
constexpr RateUnits kTooLarge = std::numeric_limits<RateUnits>::max() / 100;

// The units of a plain decimal text, as a stored rate almost always is: spaces around, a sign,
// at most ten whole digits and four decimals. Counted exactly, it is what reading the number and
// rounding its units gives (far below the double's precision), at a tenth of the cost: an
// export reads every rate twice. None for any other text.
std::optional<RateUnits> plain_units(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  RateUnits whole = 0;
  const std::size_t whole_start = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (i - whole_start == 10) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  if (i == whole_start) return std::nullopt;
  RateUnits fraction = 0;
  RateUnits place = kUnitsPerPercent;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (place == 1) return std::nullopt;
      place /= 10;
      fraction += (text[i] - '0') * place;
    }
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  const RateUnits units = whole * kUnitsPerPercent + fraction;
  return negative ? -units : units;
}

}  // namespace

std::optional<RateUnits> read_rate(std::string_view text, RateScale scale) {
  text = trim_blanks(text);
  if (!is_rate_number(text)) return std::nullopt;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view decimals =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);

  // The units are the number times 10^places: the whole digits, then that many decimals.
  const std::size_t places = scale == RateScale::Fraction ? 6 : 4;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (whole.size() > 12) return negative ? -kTooLarge : kTooLarge;
  RateUnits units = 0;
  for (char c : whole) units = units * 10 + (c - '0');
  for (std::size_t i = 0; i < places; ++i)
    units = units * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
  if (decimals.size() > places && decimals[places] >= '5') ++units;
  return negative ? -units : units;
}

std::string units_text(RateUnits units) {
  std::string text;
  if (units < 0) text += '-';
  const auto magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
  text += std::to_string(magnitude / kUnitsPerPercent);
  text += '.';
  // The four decimals digit by digit (appending, not joining strings: no GCC 12 -Wrestrict
  // false alarm).
  for (std::uint64_t place = kUnitsPerPercent / 10; place > 0; place /= 10)
    text += static_cast<char>('0' + magnitude / place % 10);
  return text;
}

RateUnits stored_units(std::string_view tax_num) {
  if (const auto units = plain_units(tax_num)) return *units;
  // A stored text of a number too large to hold (another program's "7e9021") is far outside
  // every range, like a long one read, and no rounding of it overflows.
  const double units = numeric_value(tax_num) * static_cast<double>(kUnitsPerPercent);
  if (!(std::abs(units) < static_cast<double>(kTooLarge)))
    return units < 0 ? -kTooLarge : kTooLarge;
  return std::llround(units);
}

}  // namespace kav::rates
