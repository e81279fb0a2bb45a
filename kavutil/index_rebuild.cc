#include "kavutil/index_rebuild.h"

#include <string>

#include "rates/index_rebuild.h"

namespace kav::kavutil {

namespace {

// The rebuild's steps on the screen; a break between them rolls the whole rebuild back, both
// index sets as they were.
class ScreenSteps : public rates::RebuildProgress {
 public:
  explicit ScreenSteps(console::Console& console) : console_(console) {}

  void deleting() override { console_.check_break(); }
  void creating(std::size_t step, std::size_t steps) override {
    if (step == 1) {
      console_.move_to(5, 5);
      console_.print_line("Rebuilding Indicies");
    }
    console_.move_to(7, 5);
    console_.print_line(std::to_string(step) + " of " + std::to_string(steps));
    // The step's text must be on the screen while its index is built.
    console_.flush();
    console_.check_break();
  }

 private:
  console::Console& console_;
};

}  // namespace

void index_rebuild(ProgramState& state) {
  start_screen(state);
  state.console.move_to(3, 5);
  state.console.print_line("Dropping Current Indicies");
  state.console.flush();
  ScreenSteps steps(state.console);
  rates::rebuild_indexes(state.files, steps);
  state.console.move_to(15, 5);
  state.console.print_line("Task Completed ... Press any key");
  state.console.wait_key();
}

}  // namespace kav::kavutil
