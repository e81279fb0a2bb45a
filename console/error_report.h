// The way every run of both programs ends: a normal end, the break path or the error report.
#pragma once

#include <functional>
#include <string_view>

namespace kav::console {

class Console;

// Runs the program's body. A Failure ends with the error report (message, " in module ",
// the program name, " at address ", the code location; close_all; the key prompt when input
// and output are both a terminal; status 255). BreakRequest prints "*Break*", closes, gives
// the key prompt on a terminal, status 0. InputExhausted closes, status 0. The body's own
// return value is the status of a normal end.
int run_program(std::string_view program_name, Console& console,
                const std::function<void()>& close_all, const std::function<int()>& body);

}  // namespace kav::console
