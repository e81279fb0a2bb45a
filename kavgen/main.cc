// kavgen: builds the location database KAV.DBZ from the source files ZCT1.DAT to ZCT8.DAT.
#include "common/command_line.h"
#include "common/console.h"
#include "common/error_report.h"
#include "kavgen/generation_run.h"

namespace {

constexpr kav::ProgramInfo kInfo = {
    "kavgen",
    "Usage: kavgen\n"
    "       kavgen --help | --version\n"
    "Builds KAV.DBZ in the current directory from ZCT1.DAT to ZCT8.DAT after the\n"
    "confirmation YES. The old KAV.DBZ is replaced only by a complete new database.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = kav::handle_arguments(argc, argv, kInfo)) return *status;
  kav::Console console;
  kav::gen::GenerationRun run(console);
  return kav::run_program(
      "kavgen", console, [&] { run.close_all(); },
      [&] {
        console.require_screen();
        return run.run();
      });
}
