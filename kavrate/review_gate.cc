/*
 * Offers the flag that accepts a doubtful result, and decides from it and the warnings whether a
 * write goes ahead or only notes are left.
 */
#include "kavrate/review_gate.h"

namespace kav::kavrate {

void add_accept_review(CLI::App& command, bool& accept) {
  // CLI11 writes the parsed flag into `accept` by reference, so the variable must outlive the
  // parsing.
  command.add_flag("--accept-review", accept,
                   "write even when the result has warnings (the batch records the review "
                   "accepted); without it such a write is refused with status 3");
}

bool review_passed(CommandOutput& output, const std::string& command,
                   const std::vector<std::string>& notes, bool has_warnings, bool accept) {
  if (!has_warnings || accept) return true;
  for (const auto& note : notes) output.note(note);
  output.note("kavrate " + command + ": needs review: nothing written (--accept-review writes it)");
  return false;
}

}  // namespace kav::kavrate
