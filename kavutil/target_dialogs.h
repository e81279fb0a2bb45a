// The four target dialogs of the rate-change menu.
#pragma once

#include <optional>

#include "kavutil/program_state.h"
#include "rates/rate_change.h"

namespace kav::kavutil {

// Asks the target of the kind on a cleared screen until the operator confirms it; nothing when
// a target prompt gets an empty reply.
std::optional<rates::RateTarget> ask_target(ProgramState& state, rates::TargetKind kind);

// A whole dialog: the target, the rate entry, "Perform Update?  " and, on yes, the update pass.
void target_dialog(ProgramState& state, rates::TargetKind kind);

}  // namespace kav::kavutil
