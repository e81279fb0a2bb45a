/*
 * Settles from the arguments alone whether a program runs at all. Both entry points offer a lone
 * argument to answer_option first and end in wrong_usage when nothing fits. Callers must test
 * whether the result holds a value, not whether it is nonzero, since the 0 of --help also ends the
 * run.
 */
#include "common/command_line.h"

#include <cstdio>

namespace kav {

namespace {

// The answer to --help or --version; nothing for any other argument.
std::optional<int> answer_option(std::string_view argument, const ProgramInfo& info) {
  if (argument == "--help") {
    std::fwrite(info.usage.data(), 1, info.usage.size(), stdout);
    return 0;
  }
  if (argument == "--version") {
    // A string_view need not end in a null byte, so the length is passed along.
    std::printf("%.*s %s\n", static_cast<int>(info.name.size()), info.name.data(), KAV_VERSION);
    return 0;
  }
  return std::nullopt;
}

int wrong_usage(const ProgramInfo& info) {
  std::fwrite(info.usage.data(), 1, info.usage.size(), stderr);
  return 2;
}

}  // namespace

std::optional<int> handle_arguments(int argc, const char* const* argv, const ProgramInfo& info) {
  if (argc <= 1) return std::nullopt;
  if (argc == 2) {
    if (const auto status = answer_option(argv[1], info)) return status;
  }
  return wrong_usage(info);
}

std::optional<int> handle_file_argument(int argc, const char* const* argv, const ProgramInfo& info,
                                        std::string& file) {
  if (argc == 2) {
    const std::string_view argument = argv[1];
    if (const auto status = answer_option(argument, info)) return status;
    // The empty check comes first because front() needs at least one character.
    if (!argument.empty() && argument.front() != '-') {
      file = argument;
      return std::nullopt;
    }
  }
  return wrong_usage(info);
}

}  // namespace kav
