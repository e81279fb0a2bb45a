// The numeric value of a text and its rounding to single precision, on arbitrary bytes.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/digits.h"
#include "common/failure.h"
#include "common/number_value.h"
#include "fuzz/fuzz_check.h"

namespace {

using kavfuzz::require;

bool skipped(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Equal values, NaN never being one.
bool same(double a, double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = kav::numeric_value(text);
  require(!std::isnan(value), "a text never reads as NaN");

  // Blanks, tabs and line ends count nowhere.
  std::string packed;
  for (char c : text)
    if (!skipped(c)) packed += c;
  require(same(kav::numeric_value(packed), value), "skipped characters change nothing");

  // "#" never continues a number, so whatever follows it is not read.
  require(same(kav::numeric_value(std::string(text) + "#" + std::string(text)), value),
          "reading stops at a character that cannot continue the number");

  // A leading minus negates a text that starts with a digit or a point.
  if (!packed.empty() && (packed[0] == '.' || kav::is_digit(packed[0]))) {
    const double negated = kav::numeric_value("-" + std::string(text));
    require(same(negated, -value) || (value == 0 && negated == 0), "a minus negates");
    require(same(kav::numeric_value("+" + std::string(text)), value), "a plus changes nothing");
  }
  if (packed.find_first_of("0123456789") == std::string::npos)
    require(value == 0, "a text without digits is 0");

  // Single precision: the nearest float, the largest one at the edge, or an overflow failure.
  try {
    const float single = kav::to_single(value);
    require(std::isfinite(single), "a single value is finite");
    if (std::fabs(value) <= 3.4e38)
      require(single == static_cast<float>(value), "the nearest single value");
  } catch (const kav::Failure& failure) {
    require(failure.message() == "Overflow", "only an overflow fails");
    require(!std::isfinite(value) || std::fabs(value) > 3.4e38, "overflow only out of range");
  }
  return 0;
}
