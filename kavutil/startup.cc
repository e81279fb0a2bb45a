#include "kavutil/startup.h"

#include "common/files.h"

namespace kav::util {

bool start_up(ProgramState& state) {
  // Opening a table creates a missing file, so this check is the only guard against one.
  for (const std::string* file : {&state.location_file, &state.tax_file}) {
    if (!kav::file_exists(*file)) {
      state.console.print(*file);
      state.console.print_line(" can not be located.");
      return false;
    }
  }
  // The screen is needed from here on: a small one is refused only now, so that a missing file
  // is reported as such on any terminal.
  state.console.require_screen();
  state.store.open_table(state.location_file, "KAVinfo", kLocationTable, kav::kLocationLayout);
  state.store.open_table(state.tax_file, "TAXinfo", kTaxTable, kav::kTaxLayout);
  return true;
}

}  // namespace kav::util
