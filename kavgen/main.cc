// kavgen: builds the location database KAV.DBZ from the source files ZCT1.DAT to ZCT8.DAT.
#include "common/command_line.h"
#include "common/standard_output.h"
#include "console/console.h"
#include "console/error_report.h"
#include "kavgen/generation_run.h"

namespace {

constexpr kav::ProgramInfo kInfo = {
    "kavgen",
    "Usage: kavgen\n"
    "       kavgen --help | --version\n"
    "Builds the location database from the zip-code source files after the operator\n"
    "types YES in capital letters; any other reply changes nothing.\n"
    "Files in the current directory:\n"
    "  ZCT1.DAT ... ZCT8.DAT  the source files, read: zip|state|area|city|county a line\n"
    "  KAV.DBZ                the location database, replaced only by a complete new one\n"
    "Exit status: 0 after a complete run or a declined confirmation; 2 for a wrong\n"
    "argument; 255 after a failure (the message names it, e.g. File not found), standard\n"
    "output that could not be written among them.\n"};

}  // namespace

int main(int argc, char** argv) {
  kav::StandardOutput output("kavgen");
  // Help, version and a wrong argument end here, before the console and the run object exist.
  if (const auto status = kav::handle_arguments(argc, argv, kInfo)) return output.status(*status);
  kav::console::Console console;
  // Declared after the console it refers to, so it is destroyed first, and outside the two
  // callbacks so that both reach the same run: one does the work, the other calls close_all() on
  // whatever that work left open or half built.
  kav::kavgen::GenerationRun run(console);
  console.enable_break();
  return output.status(kav::console::run_program(
      "kavgen", console, [&] { run.close_all(); },
      [&] {
        // The screen is required before run() begins, so a failure here comes before the run has
        // taken its folder lock or started a build file.
        console.require_screen();
        return run.run();
      }));
}
