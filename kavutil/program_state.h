// The utility's program-wide state: one instance, owned by the program's entry, shared by
// every screen.
#pragma once

#include <string>

#include "common/console.h"
#include "common/records.h"
#include "common/table_store.h"

namespace kavutil {

inline constexpr int kLocationTable = 1;
inline constexpr int kTaxTable = 2;

struct ProgramState {
  std::string title = "KAV Utility Program v1.1";
  std::string location_file{kav::kLocationFile};
  std::string tax_file{kav::kTaxFile};
  kav::Console& console;
  kav::TableStore& store;  // KAVinfo as kLocationTable, TAXinfo as kTaxTable
};

// Clears the screen and prints the title on row 1.
void start_screen(ProgramState& state);

}  // namespace kavutil
