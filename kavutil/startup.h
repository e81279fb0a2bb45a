// Start-up of the utility: both database files must be present before either table is opened.
#pragma once

#include "kavutil/program_state.h"

namespace kav::kavutil {

// Checks KAV.DBZ, then TAX.DBZ; a missing one is named with " can not be located." and the
// other is not looked for. Then opens both files (rates/rate_files.h).
// False when a file is missing: the run then ends at once, nothing cleared or opened.
bool start_up(ProgramState& state);

}  // namespace kav::kavutil
