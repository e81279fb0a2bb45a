// The rate picture "##0.0000" on arbitrary single values (NaN, infinities, the largest and
// the smallest included), and the number form and percentage picture on arbitrary doubles.
//
// Input: four bytes of a float, optionally followed by eight bytes of a double.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/digits.h"
#include "common/failure.h"
#include "common/pictures.h"
#include "fuzz/fuzz_check.h"

namespace {

using kav::all_digits;
using kavfuzz::require;

// Calls the picture; non-finite values must fail with "Overflow", finite ones must not.
template <typename Picture>
bool picture_or_overflow(double value, Picture picture, std::string& text) {
  try {
    text = picture();
  } catch (const kav::Failure& failure) {
    require(failure.message() == "Overflow", "a picture fails only with an overflow");
    require(!std::isfinite(value), "only a value that is not finite overflows");
    return false;
  }
  require(std::isfinite(value), "a value that is not finite gives no text");
  return true;
}

void check_rate(float value) {
  std::string text;
  if (!picture_or_overflow(
          value, [&] { return kav::rate_text(value); }, text))
    return;
  // Form: an optional "-", integer digits without a leading zero (at least one), ".", four.
  const bool negative = text[0] == '-';
  const std::string body = text.substr(negative ? 1 : 0);
  const std::size_t point = body.find('.');
  require(point != std::string::npos, "a decimal point");
  const std::string integer = body.substr(0, point);
  const std::string fraction = body.substr(point + 1);
  require(all_digits(integer) && all_digits(fraction), "digits around the point");
  require(fraction.size() == 4, "exactly four decimals");
  require(integer.size() == 1 || integer[0] != '0', "no leading zero");
  require(!negative || text != "-0.0000", "no minus on a value that rounds to zero");
  require(!negative || value < 0, "a minus only on a negative value");

  // Back to a number: within half a unit of the fourth decimal of the value written out to
  // 16 significant digits (plus what a double loses on the way for large values).
  char written[64];
  std::snprintf(written, sizeof written, "%.15e", static_cast<double>(value));
  const double sixteen = std::strtod(written, nullptr);
  const double parsed = std::strtod(text.c_str(), nullptr);
  const double slack = std::fabs(sixteen) * 4e-16;
  require(std::fabs(parsed - sixteen) <= 0.00005 + slack, "the text parses back to the value");
  // Up to 1e9 a double carries every digit the text shows, so only its last bit may differ.
  if (std::fabs(value) <= 1e9)
    require(std::fabs(parsed - sixteen) <= 0.00005 + 0x1p-30, "rounded to four decimals");
  if (value != 0 && !negative && text != "0.0000") require(value > 0, "sign kept");
}

void check_double(double value) {
  std::string field;
  if (picture_or_overflow(
          value, [&] { return kav::percent_field(value); }, field)) {
    require(field.size() >= 5, "the percentage field is at least five characters");
    // The minus takes a digit place, so below -99.9 the field overflows too.
    const bool fits = value > -99.9 && value < 999.9;
    if (fits) require(field.size() == 5, "five characters between -99.9 and 999.9");
    if (field[0] == '%') require(!fits, "a % in front only beyond the field");
    // In long double, since 15 digits of the largest double round beyond its range.
    const long double parsed = std::strtold(field.c_str() + (field[0] == '%' ? 1 : 0), nullptr);
    require(
        std::fabs(parsed - value) <= 0.05L + std::fabs(static_cast<long double>(value)) * 1e-14L,
        "the percentage is within half a tenth");
  }
  if (std::isfinite(value)) {
    const std::string form = kav::number_form(value);
    require(form.size() >= 3 && form.back() == ' ', "number form ends in one blank");
    require(form[0] == ' ' || form[0] == '-', "a sign place");
    require(all_digits(form.substr(1, form.size() - 2)), "whole digits");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(float)) return 0;
  float single;
  std::memcpy(&single, data, sizeof single);
  check_rate(single);
  if (size >= sizeof(float) + sizeof(double)) {
    double value;
    std::memcpy(&value, data + sizeof(float), sizeof value);
    check_double(value);
  }
  return 0;
}
