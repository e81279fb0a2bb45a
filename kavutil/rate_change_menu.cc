#include "kavutil/rate_change_menu.h"

#include <string_view>

#include "console/item_reading.h"
#include "kavutil/target_dialogs.h"

namespace kav::kavutil {

void rate_change_menu(ProgramState& state) {
  // Rows 2 to 13 below the title; three blanks after each key's period.
  static constexpr std::string_view kRows[] = {
      "",
      "From this menu, you can change sales tax rates en masse.",
      "Because of this, please be careful.",
      "",
      "1.   Change rates for an entire state",
      "2.   Change rates for a city in a state",
      "3.   Change rates for a county in a state",
      "4.   Change rates for a county in a state",
      "     based on an existing tax level.",
      "",
      "Q.   Quit",
      "",
  };
  using rates::TargetKind;
  static constexpr TargetKind kKinds[] = {TargetKind::WholeState, TargetKind::CityInState,
                                          TargetKind::CountyInState, TargetKind::CountyAtRate};
  console::Console& console = state.console;
  for (;;) {
    start_screen(state);
    for (std::string_view row : kRows) console.print_line(row);
    console.move_to(14, 1);
    const std::string reply = console.ask("Please enter your selection:  ");
    if (reply.empty() || console::contains(reply, 'Q')) return;
    if (reply.size() == 1 && reply[0] >= '1' && reply[0] <= '4') {
      target_dialog(state, kKinds[reply[0] - '1']);
    }
  }
}

}  // namespace kav::kavutil
