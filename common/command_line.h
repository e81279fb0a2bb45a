// The command-line conventions of the programs: --help and --version answer on standard
// output with status 0; anything the program does not take prints the usage on standard error
// with status 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kav {

struct ProgramInfo {
  std::string_view name;   // "kavutil"
  std::string_view usage;  // the whole --help text, ending in a line end
};

// For a program that takes no argument: the exit status when the arguments end the run before
// it starts; nothing when the program should go on.
std::optional<int> handle_arguments(int argc, const char* const* argv, const ProgramInfo& info);

// For a program that takes exactly one file name (the maintenance tools): as handle_arguments,
// and when the program should go on, the name in `file`. A name starting with "-" is taken for
// a mistyped option; "./-x" names such a file.
std::optional<int> handle_file_argument(int argc, const char* const* argv, const ProgramInfo& info,
                                        std::string& file);

}  // namespace kav
