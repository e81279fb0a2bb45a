// The repair and the pack (main menu choices "3" and "4"): the maintenance tools run over both
// files, the location file first.
#pragma once

#include "kavutil/program_state.h"

namespace kav::kavutil {

void repair_databases(ProgramState& state);
void pack_databases(ProgramState& state);

}  // namespace kav::kavutil
