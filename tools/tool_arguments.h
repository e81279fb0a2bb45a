// The command line of the maintenance tools: exactly one database file name; --help and
// --version answer on standard output with status 0; anything else prints the usage on
// standard error with status 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavtools {

struct ToolInfo {
  std::string_view name;   // "ISAMREPR.EXE"
  std::string_view usage;  // the whole --help text, ending in a line end
};

// The exit status when the arguments end the run; otherwise sets the file name and gives
// nothing.
std::optional<int> tool_arguments(int argc, const char* const* argv, const ToolInfo& info,
                                  std::string& file);

}  // namespace kavtools
