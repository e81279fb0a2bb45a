// The numeric value of a text, as the utility reads rates and rate changes.
#pragma once

#include <string_view>

namespace kav {

// Blanks, tabs, LF and CR are skipped anywhere; an optional sign; digits with at most one
// decimal point; an optional exponent (E or D in either case, a sign, digits). Reading stops
// at the first character that cannot continue the number. No digits gives 0.
double numeric_value(std::string_view text);

// A value rounded to single precision (32-bit IEEE 754).
float to_single(double value);

}  // namespace kav
