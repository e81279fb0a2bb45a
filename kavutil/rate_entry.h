// The rate entry of every dialog.
#pragma once

#include "kavutil/program_state.h"
#include "rates/rate_change.h"

namespace kav::kavutil {

// Asks "Change to:  " and "Correct? " until the operator agrees, then splits the reply.
rates::RateChange rate_entry(ProgramState& state);

}  // namespace kav::kavutil
