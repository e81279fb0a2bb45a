#include "kavrate/change_words.h"

#include "common/cp850.h"
#include "rates/target_words.h"

namespace kav::rate {

namespace {

bool is_signed_number(const std::string& word) {
  return word.size() >= 2 && word[0] == '-' &&
         ((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

}  // namespace

void add_change_words(CLI::App& command, std::vector<std::string>& words) {
  command.add_option("WORDS", words, kChangeWordsHelp);
  command.allow_extras();
}

bool all_change_words(const CLI::App& command, std::vector<std::string>& words,
                      std::string& problem) {
  for (const std::string& word : command.remaining()) {
    if (!is_signed_number(word)) {
      problem = "unknown option or word '" + word + "'";
      return false;
    }
    words.push_back(word);
  }
  return true;
}

std::optional<ChangeRequest> parse_change_words(const std::vector<std::string>& words,
                                                std::string& problem) {
  if (words.empty()) {
    problem = "a target and a change are needed";
    return std::nullopt;
  }
  const auto kind = rates::target_kind_named(words[0]);
  if (!kind) {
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
  request.target.state = utf8_to_cp850(words[1]);
  if (expected >= 4) request.target.place = utf8_to_cp850(words[2]);
  if (expected == 5) request.target.existing_rate = rates::existing_rate_value(words[3]);
  if (request.target.state.empty() || (expected >= 4 && request.target.place.empty())) {
    problem = "the target's state and place may not be empty";
    return std::nullopt;
  }
  request.change = rates::split_change(utf8_to_cp850(words.back()));
  return request;
}

}  // namespace kav::rate
