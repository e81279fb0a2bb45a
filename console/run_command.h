// Running one of the maintenance tools from the current directory and waiting for it.
#pragma once

#include <string>

namespace kav::console {

class Console;

// Runs "./TOOL FILE" directly (no shell, no search path) for the command line
// "TOOL FILE", with the terminal handed to it, and waits for it to end. Its exit status is not
// examined, but a tool ended by a signal (Ctrl+C reaches it) ends the run through the break
// path (BreakRequest). Failure "Illegal function call" for a command line over 124 characters
// or a tool that cannot be started, "Out of memory" when the system says so.
void run_command(Console& console, const std::string& tool, const std::string& file);

}  // namespace kav::console
