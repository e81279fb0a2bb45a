// kavrate: looks up, previews, changes and takes back sales-tax rates in the databases of a
// directory, every change on record in the journal of TAX.DBZ.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "common/failure.h"
#include "common/standard_output.h"
#include "kavrate/command.h"
#include "kavrate/session.h"

namespace {

constexpr const char* kDescription =
    "kavrate: the rate keeper's command line over KAV.DBZ and TAX.DBZ in the current directory\n"
    "(or -C DIR). Every change is one batch in TAX.DBZ's journal and can be taken back.\n"
    "Exit status: 0 done; 1 not found (a zip code without a rate, a target without locations);\n"
    "2 wrong command line; 3 needs review (a write with warnings, written only with\n"
    "--accept-review; an undo held by later changes);\n"
    "255 failure (the message names it), output that could not be written among them.";

// The options of the whole program, taken after the command as well. A command's own option
// of the same name keeps its meaning there (import's and export's --format is the table's).
void add_global_options(CLI::App& app, kav::rate::GlobalOptions& global) {
  app.add_option("-C", global.directory, "work on the databases in DIR")->option_text("DIR");
  if (app.get_option_no_throw("--format") == nullptr) {
    app.add_option("--format", global.format, "output: text (aligned), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
  }
}

int run_kavrate(int argc, char** argv) {
  using namespace kav::rate;
  CLI::App app(kDescription, "kavrate");
  app.set_version_flag("--version", std::string("kavrate ") + KAV_VERSION);
  app.require_subcommand(1);
  GlobalOptions global;
  add_global_options(app, global);
  std::vector<std::pair<CLI::App*, CommandRun>> runs;
  for (const CommandEntry* entry : command_table()) {
    CLI::App* command = app.add_subcommand(std::string(entry->name), std::string(entry->summary));
    runs.emplace_back(command, entry->define(*command));
    add_global_options(*command, global);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kOk : kUsage;
  }
  Session session(global);
  try {
    for (auto& [command, run] : runs) {
      if (command->parsed()) return run(session);
    }
  } catch (const kav::Failure& failure) {
    try {
      // A change that failed half-way is taken back whole; nothing half-written stays.
      session.abandon_work();
    } catch (const kav::Failure&) {
      // The failure below is the one to report.
    }
    std::cerr << "kavrate: " << failure.message() << " (at " << failure.location() << ")\n";
    return kFailure;
  }
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  kav::StandardOutput output("kavrate");
  return output.status(run_kavrate(argc, argv));
}
