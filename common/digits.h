// Decimal digits of a fixed alphabet, 0 to 9 whatever the locale: zip codes, rates, dates,
// declared widths.
#pragma once

#include <string_view>

namespace kav {

bool is_digit(char c);

// The text is not empty and every byte of it is a digit.
bool all_digits(std::string_view text);

// Some byte of the text is a digit.
bool any_digit(std::string_view text);

}  // namespace kav
