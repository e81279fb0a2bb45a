// The command line of the maintenance tools: exactly one database file name; --help and
// --version answer on standard output with status 0; anything else prints the usage on
// standard error with status 2.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace kav::tools {

struct ToolInfo {
  std::string_view name;   // "ISAMREPR.EXE"
  std::string_view usage;  // the whole --help text, ending in a line end
};

// A tool's whole run: when the command line names one file, the tool's work on it with its
// report on standard output; the exit status.
int tool_main(int argc, const char* const* argv, const ToolInfo& info,
              int (*work)(const std::string& file, std::ostream& report));

}  // namespace kav::tools
