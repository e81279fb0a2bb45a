#include "common/pictures.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/failure.h"

namespace kav {

namespace {

// A value rounded to a number of decimals, halves away from zero, working on its decimal
// text of `significant` digits rather than on the binary value, so that the digits the
// operator would see decide the rounding.
struct Rounded {
  bool negative;
  std::string integer;   // at least one digit
  std::string fraction;  // exactly `decimals` digits
};

Rounded round_decimal(double value, int significant, int decimals) {
  if (!std::isfinite(value)) throw Failure("Overflow");
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", significant - 1, std::fabs(value));
  // text is "d.ddd...e+XX": the significant digits and the power of ten of the first one.
  std::string digits(1, text[0]);
  const char* at = text + 2;
  while (*at != 'e') digits += *at++;
  const int integer_digits = std::atoi(at + 1) + 1;
  const int kept = integer_digits + decimals;

  // The value times 10^decimals, rounded, as a decimal text.
  std::string scaled;
  if (kept < 0) {
    scaled = "0";
  } else if (kept == 0) {
    scaled = digits[0] >= '5' ? "1" : "0";
  } else {
    const auto count = static_cast<std::size_t>(kept);
    scaled = digits.substr(0, count);
    scaled.resize(count, '0');
    if (count < digits.size() && digits[count] >= '5') {
      std::size_t i = scaled.size();
      while (i > 0 && scaled[i - 1] == '9') scaled[--i] = '0';
      if (i == 0)
        scaled.insert(scaled.begin(), '1');
      else
        ++scaled[i - 1];
    }
  }
  const std::size_t first = scaled.find_first_not_of('0');
  const bool zero = first == std::string::npos;
  scaled.erase(0, zero ? scaled.size() : first);
  const auto width = static_cast<std::size_t>(decimals) + 1;
  if (scaled.size() < width) scaled.insert(0, width - scaled.size(), '0');
  const std::size_t split = scaled.size() - static_cast<std::size_t>(decimals);
  return {value < 0 && !zero, scaled.substr(0, split), scaled.substr(split)};
}

std::string joined(const Rounded& r) {
  return (r.negative ? "-" : "") + r.integer + "." + r.fraction;
}

// Whole numbers below this are exact in a double and fit an int64.
constexpr double kExactWhole = 9007199254740992.0;  // 2^53

std::string digits_of(std::uint64_t whole) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
  return std::string(digits, end);
}

// A value in [0, 1e6) with 1 or 4 decimals, when its first dropped decimal is clearly away
// from a half: the `margin` covers the distance between the value and its decimal text of
// 15 or 16 significant digits (below 5e-10 and 5e-11 here, times 10^decimals) and the rounding
// of the product below, with room to spare. Such a value rounds as its text does, and the text
// need not be written out. These are the forms shown or stored once per record.
std::optional<std::string> rounded_away_from_a_half(double value, int decimals, double margin) {
  if (!(value >= 0 && value < 1e6)) return std::nullopt;
  const double scale = decimals == 1 ? 10.0 : 10000.0;
  const double scaled = value * scale;
  if (std::fabs(scaled - std::floor(scaled) - 0.5) <= margin) return std::nullopt;
  const auto rounded = static_cast<std::uint64_t>(std::floor(scaled + 0.5));
  const auto unit = static_cast<std::uint64_t>(scale);
  std::string fraction = digits_of(rounded % unit);
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return digits_of(rounded / unit) + "." + fraction;
}

}  // namespace

std::string number_form(double value) {
  // Whole numbers, such as every count, without the general conversion: the same digits.
  if (std::fabs(value) < kExactWhole && value == std::trunc(value)) {
    std::string text(value < 0 ? "-" : " ");
    text += digits_of(static_cast<std::uint64_t>(std::fabs(value)));
    return text += ' ';
  }
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
  std::string text(value < 0 && std::string_view(digits) != "0" ? "-" : " ");
  return text.append(digits) += ' ';
}

std::string rate_text(float value) {
  const auto quick = rounded_away_from_a_half(value, 4, 1e-4);
  return quick ? *quick : joined(round_decimal(value, 16, 4));
}

std::string percent_field(double value) {
  // 15 significant digits: what a double holds for sure, so 0.15 counts as a half.
  const auto quick = rounded_away_from_a_half(value, 1, 1e-6);
  std::string text = quick ? *quick : joined(round_decimal(value, 15, 1));
  if (text.size() > 5) return "%" + text;
  return std::string(5 - text.size(), ' ') + text;
}

std::string complete_picture(double value) {
  return "Complete:  " + percent_field(value) + "%";
}

}  // namespace kav
