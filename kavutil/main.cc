// kavutil: maintains the location and tax databases in the current directory.
#include "common/command_line.h"
#include "common/standard_output.h"
#include "console/console.h"
#include "console/error_report.h"
#include "kavutil/main_menu.h"
#include "kavutil/program_state.h"
#include "kavutil/startup.h"
#include "rates/rate_files.h"

namespace {

constexpr kav::ProgramInfo kInfo = {
    "kavutil",
    "Usage: kavutil\n"
    "       kavutil --help | --version\n"
    "Changes sales-tax rates en masse (for a state, a city or a county in a state),\n"
    "rebuilds the indexes of both tables, and repairs or packs both database files, from\n"
    "menus on a 25 x 80 screen. Replies may also come from a file (kavutil < replies).\n"
    "Files in the current directory:\n"
    "  KAV.DBZ, TAX.DBZ            the location and tax databases, both required\n"
    "  ISAMREPR.EXE, ISAMPACK.EXE  the repair and pack tools run by choices 3 and 4\n"
    "  kav.bak, tax.bak            the pack tool's backups, deleted after each pack\n"
    "Exit status: 0 after a normal end, a missing database file or Ctrl+C; 2 for a wrong\n"
    "argument; 255 after a failure (the message names it), standard output that could not\n"
    "be written among them.\n"};

}  // namespace

int main(int argc, char** argv) {
  kav::StandardOutput output("kavutil");
  if (const auto status = kav::handle_arguments(argc, argv, kInfo)) return output.status(*status);
  kav::console::Console console;
  kav::rates::RateFiles files;
  kav::kavutil::ProgramState state{.console = console, .files = files};
  console.enable_break();
  return output.status(kav::console::run_program(
      "kavutil", console, [&] { files.close(); },
      [&] {
        if (kav::kavutil::start_up(state)) kav::kavutil::main_menu(state);
        return 0;
      }));
}
