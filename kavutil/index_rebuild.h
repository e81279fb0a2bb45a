// The index rebuild (main menu choice "2").
#pragma once

#include "kavutil/program_state.h"

namespace kav::kavutil {

// Deletes and creates again every index of both tables, as one unit of work.
void index_rebuild(ProgramState& state);

}  // namespace kav::kavutil
