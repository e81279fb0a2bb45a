// Rates held exactly, as whole ten-thousandths of a percent: the four decimals of the rate
// text, and every fraction of up to six decimals that the vendors' tables publish.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kav::rates {

using RateUnits = std::int64_t;

inline constexpr RateUnits kUnitsPerPercent = 10000;
// The range a rate read from a table must lie in, and beyond which a previewed rate is
// warned of: 0 to 20 percent.
inline constexpr RateUnits kHighestRate = 20 * kUnitsPerPercent;
// A rate that moves by more than this (3 points) is one to look at before it goes in.
inline constexpr RateUnits kReviewMove = 3 * kUnitsPerPercent;

// How a table writes its rates.
enum class RateScale { Percent, Fraction };

// A rate in the one form of rate_number.h ("9.75", ".0625", "-1", "0.097500") in the scale, as
// units; decimals beyond the units are rounded, halves away from zero. Blanks around the number
// are allowed; anything else (a point without a digit after it, a second point, an exponent, a
// letter, no digits) gives nothing.
std::optional<RateUnits> read_rate(std::string_view text, RateScale scale);

// The rate text of the units, as the picture "##0.0000" writes it: 97500 gives "9.7500".
std::string units_text(RateUnits units);

// The units of a stored rate text: its numeric value, rounded to the nearest unit; a value too
// large to hold is far outside every range, with its sign.
RateUnits stored_units(std::string_view tax_num);

}  // namespace kav::rates
