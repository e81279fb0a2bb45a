#include "kavutil/main_menu.h"

#include <string_view>

#include "console/item_reading.h"
#include "kavutil/index_rebuild.h"
#include "kavutil/rate_change_menu.h"
#include "kavutil/repair_pack.h"

namespace kav::kavutil {
namespace {

struct Choice {
  std::string_view reply;
  void (*operation)(ProgramState&);
};

constexpr Choice kChoices[] = {
    {"1", rate_change_menu},
    {"2", index_rebuild},
    {"3", repair_databases},
    {"4", pack_databases},
};

// Rows 2 to 10.
constexpr std::string_view kMenuRows[] = {
    "",
    "1.  Modify Tax Rates Globally",
    "2.  Reindex the Databases",
    "3.  Repair Damaged Databases (only run this if damaged).",
    "4.  Pack Databases",
    "",
    "Q.  Quit",
    "",
    "",
};

void draw_menu(ProgramState& state) {
  kav::console::Console& console = state.console;
  start_screen(state);
  console.move_to(20, 1);
  console.print_line("If you have limited memory, read how to");
  console.move_to(21, 1);
  console.print_line("run commands 3 and 4 from the command line.");
  console.move_to(2, 1);
  for (std::string_view row : kMenuRows) console.print_line(row);
  console.move_to(11, 1);
}

}  // namespace

void main_menu(ProgramState& state) {
  for (;;) {
    draw_menu(state);
    const std::string reply = state.console.ask("Please enter your selection:  ");
    // The quit test looks at the whole reply before any key is compared: "1Q" quits.
    if (reply.empty() || kav::console::contains(reply, 'Q')) break;
    for (const Choice& choice : kChoices) {
      if (reply == choice.reply) {
        choice.operation(state);
        break;
      }
    }
  }
  state.files.close();
  state.console.clear();
}

}  // namespace kav::kavutil
