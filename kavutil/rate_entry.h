// The rate entry of every dialog and the arithmetic of a rate change.
#pragma once

#include <string_view>

#include "kavutil/program_state.h"
#include "kavutil/rate_types.h"

namespace kavutil {

// Asks "Change to:  " and "Correct? " until the operator agrees, then splits the reply.
RateChange rate_entry(ProgramState& state);

// A leading "+" or "-" is the operator and the rest the magnitude text; otherwise there is no
// operator and the whole reply is the magnitude text.
RateChange split_change(std::string_view reply);

// The numeric value of the magnitude text, rounded to single precision.
float change_magnitude(const RateChange& change);

// The old rate plus or minus the magnitude, or the magnitude alone, rounded to single precision.
float apply_change(float old_rate, float magnitude, RateOperator op);

}  // namespace kavutil
