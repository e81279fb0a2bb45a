#include "kavutil/rate_entry.h"

#include "console/item_reading.h"

namespace kav::kavutil {

rates::RateChange rate_entry(ProgramState& state) {
  console::Console& console = state.console;
  for (;;) {
    // A decline prints hint and prompts again in place, without clearing the screen.
    console.move_to(20, 5);
    console.print_line("use +n, -n or n for your answer.");
    // The row is emptied first: a declined reply must not stay beside the new one, or the
    // operator would confirm what he sees instead of what was typed.
    console.move_to(10, 5);
    console.erase_line_end();
    const std::string reply = console.ask("Change to:  ");
    console.tidy_redo();
    console.move_to(10, 30);
    const bool correct = console::contains(console.ask("Correct? "), 'Y');
    console.tidy_redo();
    if (correct) return rates::split_change(reply);
  }
}

}  // namespace kav::kavutil
