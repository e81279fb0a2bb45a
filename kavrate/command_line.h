// kavrate's command line: the global options and every command of the table as a subcommand,
// parsed and run. The program's entry reads its arguments with it, and the web view runs the
// same commands from a request's words, so that both answer alike.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavrate/command.h"
#include "kavrate/session.h"

namespace kav::kavrate {

class CommandLine {
 public:
  // The commands as the program's arguments ask (see parse(argc, argv)).
  CommandLine() = default;
  // Only the one command of that name (and the global options): for a caller that knows which
  // it runs, at a fraction of the cost of declaring every command.
  explicit CommandLine(std::string_view only);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Reads the words after the program's name; a CLI::ParseError for a wrong command line (and
  // for --help and --version, which CLI11 reports the same way). Declaring every command costs
  // more than a short run's own work, so only the command the words name is declared; a help,
  // or a line naming no command or several, has every one, and a refused line is read again
  // with every one, so that each answer and refusal reads as the whole program's.
  void parse(int argc, const char* const* argv);
  void parse(std::vector<std::string> words);
  // What a parse error prints, and the status it ends with: --help and --version are answers
  // (status 0); a refused command line is its message as the notes of the run's report, with
  // JSON a document like every other run's (status 2).
  int report(const CLI::ParseError& error);

  const GlobalOptions& global() const { return declared_->global; }
  // Runs the command given on the session and writes what it reports: its status. A failure
  // is taken back whole and reported as the run's note (status 255).
  int run(Session& session) const;

 private:
  struct Declared {
    Declared();
    CLI::App app;
    GlobalOptions global;
    // The --format options, the program's and its commands'.
    std::vector<CLI::Option*> formats;
    std::vector<std::pair<CLI::App*, CommandRun>> runs;
  };
  // Every command without `only`; none for an empty one.
  void declare(std::optional<std::string_view> only);

  std::unique_ptr<Declared> declared_;
};

}  // namespace kav::kavrate
