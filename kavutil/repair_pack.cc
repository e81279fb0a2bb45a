#include "kavutil/repair_pack.h"

#include <string>
#include <string_view>

#include "common/files.h"
#include "console/console.h"
#include "console/run_command.h"

namespace kav::kavutil {

namespace {

// What tells the repair from the pack.
struct ToolJob {
  std::string_view tool;
  std::string_view missing_message;
  std::string_view location_backup;  // empty: nothing to delete
  std::string_view tax_backup;
  std::string_view completion;
};

constexpr ToolJob kRepair{"ISAMREPR.EXE", " can not be located - repairs not possible.", "", "",
                          "Repair Complete . . ."};
constexpr ToolJob kPack{"ISAMPACK.EXE", " can not be located - packing not possible.", "kav.bak",
                        "tax.bak", "Packing Complete . . ."};

// Runs the tool over both files, the location file first. The tables stay open: the store
// holds no transaction between its calls, so the tool can lock and rewrite the files, and
// the store sees what it wrote.
void run_tool(ProgramState& state, const ToolJob& job) {
  const std::string tool(job.tool);
  if (!kav::executable_exists(tool)) {
    state.console.print(tool);
    state.console.print_line(job.missing_message);
    state.console.wait_key();
    return;
  }
  console::run_command(state.console, tool, state.location_file);
  if (!job.location_backup.empty()) kav::delete_file(std::string(job.location_backup));
  console::run_command(state.console, tool, state.tax_file);
  if (!job.tax_backup.empty()) kav::delete_file(std::string(job.tax_backup));
  state.console.move_to(24, 1);
  state.console.erase_cells(60);
  state.console.move_to(24, 1);
  state.console.print(job.completion);
  state.console.wait_key();
}

}  // namespace

void repair_databases(ProgramState& state) {
  run_tool(state, kRepair);
}
void pack_databases(ProgramState& state) {
  run_tool(state, kPack);
}

}  // namespace kav::kavutil
