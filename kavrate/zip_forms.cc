#include "kavrate/zip_forms.h"

#include <algorithm>

#include "common/fixed_text.h"

namespace kav::rate {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> zip_forms(std::string_view typed) {
  const std::string_view text = trim_blanks(typed);
  if (text.size() == 5 && all_digits(text)) return {std::string(text)};
  std::string_view five, four;
  if (text.size() == 9 && all_digits(text)) {
    five = text.substr(0, 5);
    four = text.substr(5);
  } else if (text.size() == 10 && (text[5] == '-' || text[5] == ' ')) {
    five = text.substr(0, 5);
    four = text.substr(6);
  }
  if (!all_digits(five) || !all_digits(four)) return {};
  const std::string base(five);
  return {base + "-" + std::string(four), base + std::string(four), base};
}

}  // namespace kav::rate
