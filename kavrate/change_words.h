// A target and a change as the command line gives them: KIND STATE [PLACE] [RATE] CHANGE, with
// KIND one of state, city, county, county-at.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "rates/rate_change.h"

namespace kav::rate {

struct ChangeRequest {
  rates::RateTarget target;  // texts in code page 850
  rates::RateChange change;
};

// The request in the words, UTF-8 as typed; nothing, with the problem in `problem`, when the
// words do not form one.
std::optional<ChangeRequest> parse_change_words(const std::vector<std::string>& words,
                                                std::string& problem);

// Declares the words on the command. A change such as "-.25" looks like an option to the
// argument parser, which leaves it over: such words are taken after the others, and any other
// word left over is refused.
void add_change_words(CLI::App& command, std::vector<std::string>& words);
// The words with the signed numbers left over; false, with the problem, for another word.
bool all_change_words(const CLI::App& command, std::vector<std::string>& words,
                      std::string& problem);

// The form of the words for --help.
inline constexpr const char* kChangeWordsHelp =
    "TARGET CHANGE: state ST | city ST CITY | county ST COUNTY | county-at ST COUNTY RATE, then "
    "the change as in the dialog: +0.5, -.25, 7.25";

}  // namespace kav::rate
