#include "tools/tool_run.h"

#include <unistd.h>

#include <iostream>

#include "common/files.h"
#include "common/stream_output.h"

namespace kav::tools {

namespace {

int work_on(const std::string& file, int (*work)(const std::string& file, std::ostream& report)) {
  // Neither tool ever makes the file it is given.
  if (!file_exists(file)) {
    std::cout << file << ": no such file; nothing was done.\n";
    return 1;
  }
  return work(file, std::cout);
}

}  // namespace

std::ostream* terminal_output() {
  return isatty(STDOUT_FILENO) == 1 ? &std::cout : nullptr;
}

int tool_main(int argc, const char* const* argv, const ProgramInfo& info,
              int (*work)(const std::string& file, std::ostream& report)) {
  StreamOutput output(info.name);
  std::string file;
  if (const auto status = handle_file_argument(argc, argv, info, file))
    return output.status(*status);
  return output.status(work_on(file, work));
}

}  // namespace kav::tools
