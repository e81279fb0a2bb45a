// kavutil: maintains the location and tax databases in the current directory.
#include "common/console.h"
#include "common/error_report.h"
#include "common/table_store.h"
#include "kavutil/main_menu.h"
#include "kavutil/program_state.h"
#include "kavutil/startup.h"

int main() {
  kav::Console console;
  kav::TableStore store;
  kavutil::ProgramState state{.console = console, .store = store};
  console.enable_break();
  return kav::run_program(
      "kavutil", console, [&] { store.close(); },
      [&] {
        console.require_screen();
        if (kavutil::start_up(state)) kavutil::main_menu(state);
        return 0;
      });
}
