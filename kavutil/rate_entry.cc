#include "kavutil/rate_entry.h"

#include "console/item_reading.h"

namespace kav::util {

rates::RateChange rate_entry(ProgramState& state) {
  console::Console& console = state.console;
  for (;;) {
    // A decline prints hint and prompts again in place, without clearing the screen.
    console.move_to(20, 5);
    console.print_line("use +n, -n or n for your answer.");
    console.move_to(10, 5);
    const std::string reply = console.ask("Change to:  ");
    console.move_to(10, 30);
    if (console::contains(console.ask("Correct? "), 'Y')) return rates::split_change(reply);
  }
}

}  // namespace kav::util
