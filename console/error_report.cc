#include "console/error_report.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/standard_output.h"
#include "console/console.h"

namespace kav::console {

namespace {

constexpr int kFailureStatus = 255;
constexpr const char* kUnknownLocation = "0000:0000";

// The end of one run: what it reported, so that a report the output could not carry reaches
// standard error instead.
class RunEnd {
 public:
  RunEnd(Console& console, std::string_view program_name, const std::function<void()>& close_all)
      : console_(console), program_name_(program_name), close_all_(close_all) {}

  void report(std::string_view message, std::string_view location) {
    console_.print_line();
    std::string line(message);
    line.append(" in ").append("module ").append(program_name_);
    line.append(" at address ").append(location);
    console_.print_line(line);
    reported_.push_back(std::move(line));
  }

  // Closes everything; a failure while closing (work that could not be committed) is reported
  // too, and the run then ends as failed whatever path it was on.
  bool close_reporting() {
    try {
      close_all_();
      return true;
    } catch (const Failure& failure) {
      report(failure.message(), failure.location());
    } catch (const std::bad_alloc&) {
      report("Out of memory", kUnknownLocation);
    } catch (const std::exception& error) {
      report(error.what(), kUnknownLocation);
    } catch (...) {
      report("Internal error", kUnknownLocation);
    }
    return false;
  }

  void key_prompt() {
    if (!console_.interactive()) return;
    console_.print_line();
    console_.print("Press any key to return to system");
    console_.discard_typeahead();
    try {
      console_.wait_key();
    } catch (const BreakRequest&) {
      // Ctrl+C answers the prompt like any other key.
    } catch (const InputExhausted&) {
      // The terminal has gone: nobody is left to press a key.
    }
    console_.print_line();
  }

  int fail(std::string_view message, std::string_view location) {
    report(message, location);
    close_reporting();
    key_prompt();
    console_.restore();
    return finished(kFailureStatus);
  }

  // The status of the run, or the failure status when its output was lost, which standard
  // error then says together with the reports that went with it.
  int finished(int status) {
    console_.flush();
    const auto error = console_.output_error();
    if (!error) return status;
    for (const std::string& line : reported_) std::fprintf(stderr, "%s\n", line.c_str());
    report_output_error(program_name_, *error);
    return kFailureStatus;
  }

 private:
  Console& console_;
  std::string_view program_name_;
  const std::function<void()>& close_all_;
  std::vector<std::string> reported_;
};

}  // namespace

int run_program(std::string_view program_name, Console& console,
                const std::function<void()>& close_all, const std::function<int()>& body) {
  RunEnd end(console, program_name, close_all);
  try {
    return end.finished(body());
  } catch (const Failure& failure) {
    return end.fail(failure.message(), failure.location());
  } catch (const std::bad_alloc&) {
    return end.fail("Out of memory", kUnknownLocation);
  } catch (const std::exception& error) {
    return end.fail(error.what(), kUnknownLocation);
  } catch (const BreakRequest&) {
    console.print("*Break*");
    const bool closed = end.close_reporting();
    end.key_prompt();
    console.restore();
    return end.finished(closed ? 0 : kFailureStatus);
  } catch (const InputExhausted&) {
    // No key prompt: the input has run out.
    const bool closed = end.close_reporting();
    console.restore();
    return end.finished(closed ? 0 : kFailureStatus);
  }
}

}  // namespace kav::console
