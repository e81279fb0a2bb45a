#include "tools/tool_run.h"

#include <iostream>

namespace kav::tools {

int tool_main(int argc, const char* const* argv, const ProgramInfo& info,
              int (*work)(const std::string& file, std::ostream& report)) {
  std::string file;
  if (const auto status = handle_file_argument(argc, argv, info, file)) return *status;
  return work(file, std::cout);
}

}  // namespace kav::tools
