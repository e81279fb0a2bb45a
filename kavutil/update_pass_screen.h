// The update pass as the dialogs run it: the count on the screen, Ctrl+C between records.
#pragma once

#include "kavutil/program_state.h"
#include "rates/rate_change.h"

namespace kav::kavutil {

// Runs the pass over the program's tables, showing "Updated:  " with the count at row 15 as each
// record is taken on; returns the count of tax records written.
int update_pass_on_screen(ProgramState& state, const rates::RateTarget& target,
                          const rates::RateChange& change);

}  // namespace kav::kavutil
