/*
 * Checks the form of a rate word before split_change takes it apart, so read_change hands on only
 * words that is_rate_number accepts.
 */
#include "rates/rate_number.h"

#include "common/digits.h"
#include "common/quoted_input.h"

namespace kav::rates {

bool is_rate_number(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return all_digits(text);
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals = text.substr(point + 1);
  // ".25" passes with an empty whole part; "1.2.3" fails, as its decimals "2.3" hold a point.
  return (whole.empty() || all_digits(whole)) && all_digits(decimals);
}

std::optional<RateChange> read_change(std::string_view word) {
  if (!is_rate_number(word)) return std::nullopt;
  return split_change(word);
}

std::string change_refusal(std::string_view word) {
  return "the change " + quoted_input(word) + " is not a rate change: write it as " + kRateForms;
}

}  // namespace kav::rates
