// The one failure type of both programs: a message for the operator and the place in the code
// that failed. Thrown by any step that cannot go on; caught once by the error report.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace kav {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message,
                   std::source_location where = std::source_location::current());

  const std::string& message() const { return message_; }
  // Two groups of four upper-case hexadecimal digits, "FFFF:FFFF": a number for the source
  // file and the line, so a report a user sends points at one line of code.
  const std::string& location() const { return location_; }

 private:
  std::string message_;
  std::string location_;
};

// The operator pressed Ctrl+C or Ctrl+Break: the run ends through the break path (status 0).
struct BreakRequest {};

// Redirected input ran out during a key wait: the run ends normally (status 0).
struct InputExhausted {};

// The code location of a source position, as Failure::location() gives it.
std::string code_location(const std::source_location& where);

}  // namespace kav
