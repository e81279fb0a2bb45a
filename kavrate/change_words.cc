#include "kavrate/change_words.h"

#include <algorithm>

#include "common/digits.h"
#include "common/fixed_text.h"
#include "common/quoted_input.h"
#include "rates/rate_number.h"
#include "rates/target_words.h"

namespace kav::kavrate {

namespace {

bool is_signed_number(const std::string& word) {
  return word.size() >= 2 && word[0] == '-' && (is_digit(word[1]) || word[1] == '.');
}

// A word the argument parser took for an option it does not know.
bool is_unknown_option(const std::string& word) {
  return word.size() >= 2 && word[0] == '-' && !is_signed_number(word);
}

}  // namespace

void add_change_words(CLI::App& command) {
  command.allow_extras();
  command.footer(kChangeWordsHelp);
}

std::optional<ChangeRequest> read_change_request(const CLI::App& command, CommandOutput& output) {
  const std::vector<std::string> words = command.remaining();
  std::string problem;
  std::optional<ChangeRequest> request;
  const auto unknown = std::find_if(words.begin(), words.end(), is_unknown_option);
  if (unknown != words.end())
    problem = "unknown option or word '" + *unknown + "'";
  else
    request = parse_change_words(words, problem);
  if (!request) output.note("kavrate " + command.get_name() + ": " + problem);
  return request;
}

std::optional<ChangeRequest> parse_change_words(const std::vector<std::string>& words,
                                                std::string& problem) {
  if (words.empty()) {
    problem = "a target and a change are needed";
    return std::nullopt;
  }
  const auto kind = rates::target_kind_named(words[0]);
  // Zip codes are scheduled by the states' files alone, each with a rate worked out for it.
  if (!kind || *kind == rates::TargetKind::ZipCodes) {
    problem = "unknown target kind '" + words[0] + "' (state, city, county or county-at)";
    return std::nullopt;
  }
  std::size_t expected = 3;
  if (*kind == rates::TargetKind::CityInState || *kind == rates::TargetKind::CountyInState)
    expected = 4;
  if (*kind == rates::TargetKind::CountyAtRate) expected = 5;
  if (words.size() != expected) {
    problem = "'" + words[0] + "' takes " + std::to_string(expected - 2) +
              (expected == 3 ? " word" : " words") + " and then the change";
    return std::nullopt;
  }
  ChangeRequest request;
  request.target.kind = *kind;
  // Blanks around a name are dropped, as kavutil drops them from its replies.
  request.target.state = rates::held_name(trim_blanks(words[1]));
  if (expected >= 4) request.target.place = rates::held_name(trim_blanks(words[2]));
  if (request.target.state.empty() || (expected >= 4 && request.target.place.empty())) {
    problem = "the target's state and place may not be empty";
    return std::nullopt;
  }
  if (expected == 5) {
    // The dialog reads a wordy rate as 0; here it would pick the records at 0.0000 unasked.
    if (!rates::is_rate_number(words[3])) {
      problem =
          "the rate " + quoted_input(words[3]) + " is not a rate: write it as " + rates::kRateForms;
      return std::nullopt;
    }
    request.target.existing_rate = rates::existing_rate_value(words[3]);
  }
  const std::optional<rates::RateChange> change = rates::read_change(words.back());
  if (!change) {
    problem = rates::change_refusal(words.back());
    return std::nullopt;
  }
  request.change = *change;
  return request;
}

}  // namespace kav::kavrate
