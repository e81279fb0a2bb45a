// The shared entry of the maintenance tools ISAMREPR.EXE and ISAMPACK.EXE.
#pragma once

#include <ostream>
#include <string>

#include "common/command_line.h"

namespace kav::tools {

// A tool's whole run: when the command line names one file, the tool's work on it with its
// report on standard output; the exit status, 255 when standard output could not be written.
int tool_main(int argc, const char* const* argv, const ProgramInfo& info,
              int (*work)(const std::string& file, std::ostream& report));

}  // namespace kav::tools
