// The one form a rate or a rate change is written in wherever kavrate reads one, from its
// command line or from a rate table: a sign or none, then digits with at most one point and a
// digit after it. The dialogs of kavutil keep their own lenient reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rates/rate_change.h"

namespace kav::rates {

// The forms accepted, as a refusal names them.
inline constexpr const char* kRateForms =
    "[+|-]digits[.digits] or [+|-].digits, such as 7.25, +0.5 or -.25";

// Whether the text is `[+|-]digits[.digits]` or `[+|-].digits`, nothing around it.
bool is_rate_number(std::string_view text);

// A change as the rate keeper writes it: "+N" raises each rate by N, "-N" lowers it, "N" sets
// it; none when the word is not of the form.
std::optional<RateChange> read_change(std::string_view word);

// Why the word is not a change, naming the word and the forms accepted.
std::string change_refusal(std::string_view word);

}  // namespace kav::rates
