// The four target dialogs of the rate-change menu.
#pragma once

#include <optional>
#include <string_view>

#include "kavutil/program_state.h"
#include "kavutil/rate_types.h"

namespace kavutil {

// Asks the target of the kind on a cleared screen until the operator confirms it; nothing when
// a target prompt gets an empty reply.
std::optional<RateTarget> ask_target(ProgramState& state, TargetKind kind);

// A whole dialog: the target, the rate entry, "Perform Update?  " and, on yes, the update pass.
void target_dialog(ProgramState& state, TargetKind kind);

// The existing rate of a CountyAtRate reply: its numeric value in single precision.
float existing_rate_value(std::string_view reply);

}  // namespace kavutil
