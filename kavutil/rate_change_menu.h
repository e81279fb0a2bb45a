// The rate-change menu (main menu choice "1"): the four target dialogs, by key.
#pragma once

#include "kavutil/program_state.h"

namespace kav::kavutil {

// Loops on the menu until an empty reply or one containing "Q".
void rate_change_menu(ProgramState& state);

}  // namespace kav::kavutil
