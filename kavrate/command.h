// The commands of kavrate: each lives in its own file as one entry of the command table, so a
// new command is a new file and one line in command_table.cc.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kavrate/session.h"

namespace kav::kavrate {

// Exit statuses of the program.
inline constexpr int kOk = 0;
inline constexpr int kNotFound = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNeedsReview = 3;
inline constexpr int kFailure = 255;

using CommandRun = std::function<int(Session&)>;

struct CommandEntry {
  std::string_view name;
  std::string_view summary;
  // Declares the command's arguments and options on its subcommand; the returned run reads
  // them once the command line is parsed.
  CommandRun (*define)(CLI::App& command);
};

const std::vector<const CommandEntry*>& command_table();

}  // namespace kav::kavrate
