/*
 * Runs a program body and turns however it ends into an exit status. A normal return passes the
 * body's status on without calling close_all; every exception type caught here leads through
 * close_all, then to the terminal being restored. Failures print a message and give 255, while a
 * break or exhausted input gives 0 unless closing fails.
 */
#include "console/error_report.h"

#include <exception>
#include <new>
#include <string>

#include "common/failure.h"
#include "console/console.h"

namespace kav::console {

namespace {

constexpr int kFailureStatus = 255;
constexpr const char* kUnknownLocation = "0000:0000";

// Starts with a line end because the cursor may stand mid-line. With the unknown location the
// result reads "Out of memory in module NAME at address 0000:0000".
void report(Console& console, std::string_view program_name, std::string_view message,
            std::string_view location) {
  console.print_line();
  std::string line(message);
  line.append(" in ").append("module ").append(program_name);
  line.append(" at address ").append(location);
  console.print_line(line);
}

// Closes everything; a failure while closing (work that could not be committed) is reported
// too, and the run then ends as failed whatever path it was on.
bool close_reporting(Console& console, std::string_view program_name,
                     const std::function<void()>& close_all) {
  try {
    close_all();
    return true;
  } catch (const Failure& failure) {
    report(console, program_name, failure.message(), failure.location());
  } catch (const std::bad_alloc&) {
    report(console, program_name, "Out of memory", kUnknownLocation);
  } catch (const std::exception& error) {
    report(console, program_name, error.what(), kUnknownLocation);
  } catch (...) {
    // Swallowing everything matters: callers run inside a catch handler of run_program, whose
    // sibling handlers would not catch a second exception, and the terminal would not be restored
    // there.
    report(console, program_name, "Internal error", kUnknownLocation);
  }
  return false;
}

void key_prompt(Console& console) {
  if (!console.interactive()) return;
  console.print_line();
  console.print("Press any key to return to system");
  // Keys typed before the prompt appeared must not answer it.
  console.discard_typeahead();
  try {
    console.wait_key();
  } catch (const BreakRequest&) {
    // Ctrl+C answers the prompt like any other key.
  } catch (const InputExhausted&) {
    // The terminal has gone: nobody is left to press a key.
  }
  console.print_line();
}

int fail(Console& console, std::string_view program_name, const std::function<void()>& close_all,
         std::string_view message, std::string_view location) {
  report(console, program_name, message, location);
  // The result can be ignored, as the status is already 255.
  close_reporting(console, program_name, close_all);
  key_prompt(console);
  // Comes after the key prompt, since wait_key needs the terminal still in the console's mode.
  console.restore();
  return kFailureStatus;
}

}  // namespace

int run_program(std::string_view program_name, Console& console,
                const std::function<void()>& close_all, const std::function<int()>& body) {
  try {
    const int status = body();
    // Still inside the try, so an exception thrown here is handled like one from body.
    console.flush();
    return status;
  } catch (const Failure& failure) {
    return fail(console, program_name, close_all, failure.message(), failure.location());
  } catch (const std::bad_alloc&) {
    return fail(console, program_name, close_all, "Out of memory", kUnknownLocation);
  } catch (const std::exception& error) {
    return fail(console, program_name, close_all, error.what(), kUnknownLocation);
  } catch (const BreakRequest&) {
    console.print("*Break*");
    const bool closed = close_reporting(console, program_name, close_all);
    key_prompt(console);
    console.restore();
    return closed ? 0 : kFailureStatus;
  } catch (const InputExhausted&) {
    // No key prompt: the input has run out.
    const bool closed = close_reporting(console, program_name, close_all);
    console.restore();
    return closed ? 0 : kFailureStatus;
  }
}

}  // namespace kav::console
