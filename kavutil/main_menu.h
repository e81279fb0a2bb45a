// The utility's main menu, drawn afresh after every operation.
#pragma once

#include "kavutil/program_state.h"

namespace kav::kavutil {

// Loops on the menu until the operator quits (an empty reply or one containing "Q"), then
// runs the end sequence: every table closed, the screen cleared.
void main_menu(ProgramState& state);

}  // namespace kav::kavutil
