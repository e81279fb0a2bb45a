// Number forms and pictures of the console.
#pragma once

#include <string>

namespace kav {

// A sign place (blank, or "-" when negative), the digits of the whole number, one blank:
// 42 gives " 42 ", -3 gives "-3 ".
std::string number_form(double value);

// Picture "##0.0000" on a single-precision value written out to 16 significant digits,
// rounded to four decimals, halves away from zero: 7.25 gives 7.2500, 1234.5 gives 1234.5000.
std::string rate_text(float value);

// The field of the picture "###.#": one decimal (a half up), right-aligned in five characters,
// "0" before the point below 1; a value that rounds to 1000.0 or more gets a "%" in front and
// is written in full. 0.5 gives "  0.5", 999.96 gives "%1000.0".
std::string percent_field(double value);

// The whole picture "Complete:  ###.#%".
std::string complete_picture(double value);

}  // namespace kav
