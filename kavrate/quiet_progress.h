// The progress of a pass run from the command line: nothing is shown while it runs.
#pragma once

#include "rates/pass_progress.h"

namespace kav::kavrate {

class QuietProgress : public rates::PassProgress {
 public:
  void counted(int) override {}
  void safe_point() override {}
};

}  // namespace kav::kavrate
