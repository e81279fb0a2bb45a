#include "kavutil/update_pass_screen.h"

#include "common/pictures.h"
#include "rates/pass_progress.h"
#include "rates/update_pass.h"

namespace kav::util {

namespace {

class ScreenProgress : public rates::PassProgress {
 public:
  explicit ScreenProgress(console::Console& console) : console_(console) {}

  void counted(int count) override {
    console_.move_to(15, 5);
    console_.print("Updated:  ");
    console_.print_line(number_form(count));
  }
  void safe_point() override { console_.check_break(); }

 private:
  console::Console& console_;
};

}  // namespace

int update_pass_on_screen(ProgramState& state, const rates::RateTarget& target,
                          const rates::RateChange& change) {
  ScreenProgress progress(state.console);
  return rates::update_pass(state.store, target, change, "kavutil", progress).count;
}

}  // namespace kav::util
