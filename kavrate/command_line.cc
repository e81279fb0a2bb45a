#include "kavrate/command_line.h"

#include <algorithm>

namespace kav::rate {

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
void add_global_options(CLI::App& app, GlobalOptions& global) {
  app.add_option("-C", global.directory, "work on the databases in DIR")->option_text("DIR");
  if (app.get_option_no_throw("--format") == nullptr) {
    app.add_option("--format", global.format, "output: text (aligned), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
  }
}

}  // namespace

CommandLine::CommandLine() : CommandLine(std::string_view()) {}

CommandLine::CommandLine(std::string_view only) : app_(kDescription, "kavrate") {
  app_.set_version_flag("--version", std::string("kavrate ") + KAV_VERSION);
  app_.require_subcommand(1);
  add_global_options(app_, global_);
  for (const CommandEntry* entry : command_table()) {
    if (!only.empty() && entry->name != only) continue;
    CLI::App* command = app_.add_subcommand(std::string(entry->name), std::string(entry->summary));
    runs_.emplace_back(command, entry->define(*command));
    add_global_options(*command, global_);
  }
}

void CommandLine::parse(int argc, const char* const* argv) {
  app_.parse(argc, argv);
}

void CommandLine::parse(std::vector<std::string> words) {
  // CLI11 takes the words last first.
  std::reverse(words.begin(), words.end());
  app_.parse(words);
}

int CommandLine::report(const CLI::ParseError& error) {
  const int code = app_.exit(error);
  return code == 0 ? kOk : kUsage;
}

std::string CommandLine::command() const {
  for (const auto& [command, run] : runs_) {
    if (command->parsed()) return command->get_name();
  }
  return {};
}

int CommandLine::run(Session& session) const {
  for (const auto& [command, run] : runs_) {
    if (command->parsed()) return run(session);
  }
  return kUsage;
}

}  // namespace kav::rate
