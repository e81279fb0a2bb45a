#include "kavutil/update_pass_screen.h"

#include <vector>

#include "common/pictures.h"
#include "rates/pass_progress.h"
#include "rates/update_pass.h"

namespace kav::kavutil {

namespace {

// The count on row 15; redirected output gets it once, at the end of the pass.
class ScreenProgress : public rates::PassProgress, public console::ProgressRows {
 public:
  explicit ScreenProgress(console::Console& console) : console_(console) {}

  void counted(int count) override {
    count_ = count;
    console_.show_progress(*this);
  }
  void safe_point() override { console_.check_break(); }
  void current(std::vector<console::ProgressRow>& rows) const override {
    rows.resize(1);
    rows[0] = {15, 5, "Updated:  " + number_form(count_)};
  }

 private:
  console::Console& console_;
  int count_ = 0;
};

}  // namespace

int update_pass_on_screen(ProgramState& state, const rates::RateTarget& target,
                          const rates::RateChange& change) {
  ScreenProgress progress(state.console);
  const console::ProgressScope progress_shown(state.console);
  // A pass broken off or failed half-way keeps what it wrote, its batch ended as such.
  return state.files
      .update_pass(target, change, "kavutil", progress, {.interrupted = rates::Interrupted::Kept})
      .count;
}

}  // namespace kav::kavutil
