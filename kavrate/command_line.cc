#include "kavrate/command_line.h"

#include <algorithm>
#include <sstream>

#include "common/failure.h"
#include "kavrate/command_output.h"
#include "kavrate/folder_option.h"

namespace kav::kavrate {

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

// The one command the program's arguments name, for a line that names exactly one and asks no
// help; none (an empty name) for a line naming no command and asking no help, such as
// --version; every one (nullopt) otherwise: a help lists them all, and a line naming several
// is read as a whole program would read it.
std::optional<std::string_view> command_named(int argc, const char* const* argv) {
  std::optional<std::string_view> named = std::string_view();
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "-h" || word == "--help") return std::nullopt;
    for (const CommandEntry* entry : command_table()) {
      if (entry->name == word) {
        named = entry->name;
        ++count;
      }
    }
  }
  if (count > 1) return std::nullopt;
  return named;
}

}  // namespace

CommandLine::Declared::Declared() : app(kDescription, "kavrate") {}

CommandLine::CommandLine(std::string_view only) {
  declare(only);
}

void CommandLine::declare(std::optional<std::string_view> only) {
  declared_ = std::make_unique<Declared>();
  CLI::App& app = declared_->app;
  app.set_version_flag("--version", std::string("kavrate ") + KAV_VERSION);
  app.require_subcommand(1);
  add_global_options(app, declared_->global, declared_->formats);
  for (const CommandEntry* entry : command_table()) {
    if (only && entry->name != *only) continue;
    CLI::App* command = app.add_subcommand(std::string(entry->name), std::string(entry->summary));
    declared_->runs.emplace_back(command, entry->define(*command));
    add_global_options(*command, declared_->global, declared_->formats);
  }
}

void CommandLine::parse(int argc, const char* const* argv) {
  if (declared_) {
    declared_->app.parse(argc, argv);
    return;
  }
  const std::optional<std::string_view> only = command_named(argc, argv);
  declare(only);
  try {
    declared_->app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (!only || error.get_exit_code() == 0) throw;
    declare(std::nullopt);
    declared_->app.parse(argc, argv);
  }
}

void CommandLine::parse(std::vector<std::string> words) {
  // CLI11 takes the words last first.
  std::reverse(words.begin(), words.end());
  declared_->app.parse(words);
}

int CommandLine::report(const CLI::ParseError& error) {
  if (error.get_exit_code() == 0) return declared_->app.exit(error);
  std::ostringstream message;
  std::ostringstream ignored;
  declared_->app.exit(error, ignored, message);
  CommandOutput output(format_asked(declared_->formats));
  std::istringstream lines(message.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) output.note(line);
  }
  return output.finish(kUsage);
}

int CommandLine::run(Session& session) const {
  try {
    for (const auto& [command, run] : declared_->runs) {
      if (command->parsed()) return session.output().finish(run(session));
    }
  } catch (const Failure& failure) {
    // A change that failed half-way was taken back whole by its own unit of work.
    session.output().note("kavrate: " + failure.message());
    return session.output().finish(kFailure);
  }
  return kUsage;
}

}  // namespace kav::kavrate
