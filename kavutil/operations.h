// The operations of the main menu, each returning to it when done.
#pragma once

#include "kavutil/program_state.h"

namespace kavutil {

void rate_change_menu(ProgramState& state);  // choice "1"
void index_rebuild(ProgramState& state);     // choice "2"
void repair_databases(ProgramState& state);  // choice "3"
void pack_databases(ProgramState& state);    // choice "4"

}  // namespace kavutil
