// The utility's program-wide state: one instance, owned by the program's entry, shared by
// every screen.
#pragma once

#include <string>

#include "common/records.h"
#include "console/console.h"
#include "rates/rate_files.h"

namespace kav::kavutil {

struct ProgramState {
  std::string title = "KAV Utility Program v1.1";
  std::string location_file{kav::kLocationFile};
  std::string tax_file{kav::kTaxFile};
  kav::console::Console& console;
  rates::RateFiles& files;
};

// Clears the screen and prints the title on row 1.
void start_screen(ProgramState& state);

}  // namespace kav::kavutil
