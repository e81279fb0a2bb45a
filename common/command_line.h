// The command-line conventions of the programs: with no argument a program does its job;
// --help and --version answer on standard output with status 0; anything else prints the
// usage on standard error with status 2.
#pragma once

#include <optional>
#include <string_view>

namespace kav {

struct ProgramInfo {
  std::string_view name;   // "kavutil"
  std::string_view usage;  // the whole --help text, ending in a line end
};

// The exit status when the arguments end the run before it starts; nothing when the program
// should go on (no arguments).
std::optional<int> handle_arguments(int argc, const char* const* argv, const ProgramInfo& info);

}  // namespace kav
