#include "kavrate/command_line.h"

#include <algorithm>
#include <sstream>

#include "common/failure.h"
#include "kavrate/command_output.h"
#include "kavrate/folder_option.h"

namespace kav::rate {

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
void add_global_options(CLI::App& app, GlobalOptions& global, std::vector<CLI::Option*>& formats) {
  app.add_option("-C", global.directory, "work on the databases in DIR")->check(kFolder);
  if (app.get_option_no_throw("--format") == nullptr) {
    formats.push_back(
        app.add_option("--format", global.format, "output: text (aligned), csv or json")
            ->check(CLI::IsMember(format_names())));
  }
}

// The output format the command line asked for, as far as it was read before it was refused.
Format format_asked(const std::vector<CLI::Option*>& formats) {
  for (const CLI::Option* option : formats) {
    for (const std::string& value : option->results()) {
      if (value == "json" || value == "csv") return format_named(value);
    }
  }
  return Format::Text;
}

}  // namespace

CommandLine::CommandLine() : CommandLine(std::string_view()) {}

CommandLine::CommandLine(std::string_view only) : app_(kDescription, "kavrate") {
  app_.set_version_flag("--version", std::string("kavrate ") + KAV_VERSION);
  app_.require_subcommand(1);
  add_global_options(app_, global_, formats_);
  for (const CommandEntry* entry : command_table()) {
    if (!only.empty() && entry->name != only) continue;
    CLI::App* command = app_.add_subcommand(std::string(entry->name), std::string(entry->summary));
    runs_.emplace_back(command, entry->define(*command));
    add_global_options(*command, global_, formats_);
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
  if (error.get_exit_code() == 0) return app_.exit(error);
  std::ostringstream message;
  std::ostringstream ignored;
  app_.exit(error, ignored, message);
  CommandOutput output(format_asked(formats_));
  std::istringstream lines(message.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) output.note(line);
  }
  return output.finish(kUsage);
}

int CommandLine::run(Session& session) const {
  try {
    for (const auto& [command, run] : runs_) {
      if (command->parsed()) return session.output().finish(run(session));
    }
  } catch (const Failure& failure) {
    // A change that failed half-way was taken back whole by its own unit of work.
    session.output().note("kavrate: " + failure.message());
    return session.output().finish(kFailure);
  }
  return kUsage;
}

}  // namespace kav::rate
