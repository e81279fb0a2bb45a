// A target and a change as the command line gives them: KIND STATE [PLACE] [RATE] CHANGE, with
// KIND one of state, city, county, county-at.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kavrate/command_output.h"
#include "rates/rate_change.h"

namespace kav::kavrate {

struct ChangeRequest {
  rates::RateTarget target;
  rates::RateChange change;
};

// The request in the words, UTF-8 as typed; nothing, with the problem in `problem`, when the
// words do not form one.
std::optional<ChangeRequest> parse_change_words(const std::vector<std::string>& words,
                                                std::string& problem);

// Lets the command take the words. A change such as "-.25" looks like an option to the
// argument parser, which leaves it over; so every word is left over, and they stay in the
// order typed: "county-at ST COUNTY -.25 7" and "county-at ST COUNTY 7 -.25" differ.
void add_change_words(CLI::App& command);

// The request in the command's words; nothing when they do not form one (a word that looks
// like an option and is not a signed number is one), with the problem noted as "kavrate COMMAND:
// problem".
std::optional<ChangeRequest> read_change_request(const CLI::App& command, CommandOutput& output);

// The form of the words for --help.
inline constexpr const char* kChangeWordsHelp =
    "TARGET CHANGE: state ST | city ST CITY | county ST COUNTY | county-at ST COUNTY RATE, then "
    "the change: +N raises each rate by N, -N lowers it, N sets it, N being digits with at most "
    "one point and a digit after it (+0.5, -.25, 7.25)";

}  // namespace kav::kavrate
