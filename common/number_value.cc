#include "common/number_value.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "common/digits.h"
#include "common/failure.h"

namespace kav {

namespace {

bool skipped(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// The number's characters without the skipped ones, in the form strtod reads; empty when the
// text holds no digits before the reading stops.
std::string number_characters(std::string_view text) {
  std::string sign, mantissa, exponent;
  bool seen_sign = false, seen_point = false, mantissa_digits = false;
  std::size_t i = 0;
  auto next = [&]() -> int {
    while (i < text.size() && skipped(text[i])) ++i;
    return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
  };
  for (int c = next(); c != -1; c = next()) {
    if (!seen_sign && mantissa.empty() && (c == '+' || c == '-')) {
      seen_sign = true;
      sign = static_cast<char>(c);
    } else if (is_digit(static_cast<char>(c))) {
      mantissa += static_cast<char>(c);
      mantissa_digits = true;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      mantissa += '.';
    } else {
      break;
    }
    ++i;
  }
  if (!mantissa_digits) return {};
  if (next() != -1 && exponent_letter(text[i])) {
    ++i;
    std::string exponent_sign;
    if (next() != -1 && (text[i] == '+' || text[i] == '-')) {
      exponent_sign = text[i];
      ++i;
    }
    std::string exponent_digits;
    while (next() != -1 && is_digit(text[i])) exponent_digits += text[i++];
    // An exponent letter without digits ends the number before the letter.
    if (!exponent_digits.empty()) exponent = "e" + exponent_sign + exponent_digits;
  }
  return sign + mantissa + exponent;
}

// Numbers are read with "." as the decimal point whatever locale the program runs in.
locale_t plain_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

double numeric_value(std::string_view text) {
  const std::string number = number_characters(text);
  if (number.empty()) return 0.0;
  // Beyond double range strtod gives an infinity (caught by to_single) or zero.
  return strtod_l(number.c_str(), nullptr, plain_locale());
}

float to_single(double value) {
  // Values up to half a unit beyond the largest single round to it; larger ones overflow.
  constexpr double kLimit = static_cast<double>(FLT_MAX) + 0x1p103;
  if (!std::isfinite(value) || std::fabs(value) >= kLimit) throw Failure("Overflow");
  if (std::fabs(value) > FLT_MAX) return value < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace kav
