#include "tools/tool_run.h"

#include <unistd.h>

#include <iostream>

#include "common/files.h"

namespace kav::tools {

std::ostream* terminal_output() {
  return isatty(STDOUT_FILENO) == 1 ? &std::cout : nullptr;
}

int tool_main(int argc, const char* const* argv, const ProgramInfo& info,
              int (*work)(const std::string& file, std::ostream& report)) {
  std::string file;
  if (const auto status = handle_file_argument(argc, argv, info, file)) return *status;
  // Neither tool ever makes the file it is given.
  if (!file_exists(file)) {
    std::cout << file << ": no such file; nothing was done.\n";
    return 1;
  }
  return work(file, std::cout);
}

}  // namespace kav::tools
