// kavrate: looks up, previews, changes and takes back sales-tax rates in the databases of a
// directory, every change on record in the journal of TAX.DBZ.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/standard_output.h"
#include "kavrate/command.h"
#include "kavrate/command_output.h"
#include "kavrate/folder_option.h"
#include "kavrate/session.h"

namespace {

constexpr const char* kDescription =
    "kavrate: the rate keeper's command line over KAV.DBZ and TAX.DBZ in the current directory\n"
    "(or -C DIR). Every change is one batch in TAX.DBZ's journal and can be taken back.\n"
    "Rows go to standard output; notes, warnings and refusals to standard error; with\n"
    "--format json one document on standard output, notes and status in it.\n"
    "Exit status: 0 done; 1 nothing found or declined; 2 wrong command line (a malformed\n"
    "zip code, number or day among them); 3 needs review (a write with warnings, written only\n"
    "with --accept-review; an undo held by later changes); 255 failure (the message names it),\n"
    "output that could not be written among them.";

// The options of the whole program, taken after the command as well. A command's own option
// of the same name keeps its meaning there (import's and export's --format is the table's).
void add_global_options(CLI::App& app, kav::rate::GlobalOptions& global,
                        std::vector<CLI::Option*>& formats) {
  app.add_option("-C", global.directory, "work on the databases in DIR")->check(kav::rate::kFolder);
  if (app.get_option_no_throw("--format") == nullptr) {
    formats.push_back(
        app.add_option("--format", global.format, "output: text (aligned), csv or json")
            ->check(CLI::IsMember({"text", "csv", "json"})));
  }
}

// The output format the command line asked for, as far as it was read before it was refused.
kav::rate::Format format_asked(const std::vector<CLI::Option*>& formats) {
  for (const CLI::Option* option : formats) {
    for (const std::string& value : option->results()) {
      if (value == "json" || value == "csv") return kav::rate::format_named(value);
    }
  }
  return kav::rate::Format::Text;
}

// A command line that is refused: its message as the report's notes, status 2; with JSON a
// document like every other run's.
int refused_command_line(const CLI::App& app, const CLI::ParseError& error,
                         const std::vector<CLI::Option*>& formats) {
  std::ostringstream message;
  std::ostringstream ignored;
  app.exit(error, ignored, message);
  kav::rate::CommandOutput output(format_asked(formats));
  std::istringstream lines(message.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) output.note(line);
  }
  return output.finish(kav::rate::kUsage);
}

int run_kavrate(int argc, char** argv) {
  using namespace kav::rate;
  CLI::App app(kDescription, "kavrate");
  app.set_version_flag("--version", std::string("kavrate ") + KAV_VERSION);
  app.require_subcommand(1);
  GlobalOptions global;
  std::vector<CLI::Option*> formats;
  add_global_options(app, global, formats);
  std::vector<std::pair<CLI::App*, CommandRun>> runs;
  for (const CommandEntry* entry : command_table()) {
    CLI::App* command = app.add_subcommand(std::string(entry->name), std::string(entry->summary));
    runs.emplace_back(command, entry->define(*command));
    add_global_options(*command, global, formats);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version are answers, not refusals.
    if (error.get_exit_code() == 0) return app.exit(error);
    return refused_command_line(app, error, formats);
  }
  Session session(global);
  try {
    for (auto& [command, run] : runs) {
      if (command->parsed()) return session.output().finish(run(session));
    }
  } catch (const kav::Failure& failure) {
    try {
      // A change that failed half-way is taken back whole; nothing half-written stays.
      session.abandon_work();
    } catch (const kav::Failure&) {
      // The failure below is the one to report.
    }
    session.output().note("kavrate: " + failure.message());
    return session.output().finish(kFailure);
  }
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  kav::StandardOutput output("kavrate");
  return output.status(run_kavrate(argc, argv));
}
