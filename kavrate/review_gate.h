// The review before a doubtful write: a change, schedule, apply-due, undo or import whose result
// has warnings writes nothing and ends with status 3, unless the rate keeper accepts the review
// with --accept-review. --yes answers the question of a terminal and nothing more.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "kavrate/command_output.h"

namespace kav::kavrate {

// Adds --accept-review to a command that writes.
void add_accept_review(CLI::App& command, bool& accept);

// Whether the write may go ahead: when there are no warnings or the review is accepted.
// Otherwise notes the summary with its warnings, then "kavrate COMMAND: needs review: nothing
// written (--accept-review writes it)".
bool review_passed(CommandOutput& output, const std::string& command,
                   const std::vector<std::string>& notes, bool has_warnings, bool accept);

}  // namespace kav::kavrate
