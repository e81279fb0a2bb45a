#include "kavutil/program_state.h"

namespace kav::kavutil {

void start_screen(ProgramState& state) {
  state.console.clear();
  state.console.print_line(state.title);
}

}  // namespace kav::kavutil
