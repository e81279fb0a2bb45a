#include "tools/tool_arguments.h"

#include <cstdio>
#include <iostream>
#include <optional>

namespace kav::tools {

namespace {

// The exit status when the arguments end the run; otherwise sets the file name and gives
// nothing.
std::optional<int> tool_arguments(int argc, const char* const* argv, const ToolInfo& info,
                                  std::string& file) {
  if (argc == 2) {
    const std::string_view argument = argv[1];
    if (argument == "--help") {
      std::fwrite(info.usage.data(), 1, info.usage.size(), stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("%.*s %s\n", static_cast<int>(info.name.size()), info.name.data(), KAV_VERSION);
      return 0;
    }
    // A name starting with "-" is taken for a mistyped option; "./-x" names such a file.
    if (!argument.empty() && argument.front() != '-') {
      file = argument;
      return std::nullopt;
    }
  }
  std::fwrite(info.usage.data(), 1, info.usage.size(), stderr);
  return 2;
}

}  // namespace

int tool_main(int argc, const char* const* argv, const ToolInfo& info,
              int (*work)(const std::string& file, std::ostream& report)) {
  std::string file;
  if (const auto status = tool_arguments(argc, argv, info, file)) return *status;
  return work(file, std::cout);
}

}  // namespace kav::tools
