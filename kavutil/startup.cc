#include "kavutil/startup.h"

#include "rates/rate_files.h"

namespace kav::kavutil {

bool start_up(ProgramState& state) {
  if (const auto missing = rates::missing_rate_file(state.location_file, state.tax_file)) {
    state.console.print(*missing == rates::RateFile::Location ? state.location_file
                                                              : state.tax_file);
    state.console.print_line(" can not be located.");
    return false;
  }
  // The screen is needed from here on: a small one is refused only now, so that a missing file
  // is reported as such on any terminal.
  state.console.require_screen();
  state.files.open(state.location_file, state.tax_file);
  return true;
}

}  // namespace kav::kavutil
