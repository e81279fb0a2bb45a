#include "common/command_line.h"

#include <cstdio>
#include <string>

namespace kav {

std::optional<int> handle_arguments(int argc, const char* const* argv, const ProgramInfo& info) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") {
    std::fwrite(info.usage.data(), 1, info.usage.size(), stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::printf("%.*s %s\n", static_cast<int>(info.name.size()), info.name.data(), KAV_VERSION);
    return 0;
  }
  std::fwrite(info.usage.data(), 1, info.usage.size(), stderr);
  return 2;
}

}  // namespace kav
