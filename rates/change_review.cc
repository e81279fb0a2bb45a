#include "rates/change_review.h"

#include <algorithm>
#include <cmath>

#include "common/number_value.h"

namespace kav::rates {

namespace {

double rate_value(const std::optional<std::string>& text) {
  return text ? numeric_value(*text) : 0.0;
}

std::string count_of(std::size_t count, const char* what) {
  return std::to_string(count) + (count == 1 ? " rate " : " rates ") + what;
}

}  // namespace

bool has_digits(const RateChange& change) {
  return std::any_of(change.magnitude_text.begin(), change.magnitude_text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> review_change(const RateChange& change, const std::vector<RateRow>& rows,
                                       bool matched_locations) {
  std::vector<std::string> warnings;
  if (!matched_locations) warnings.emplace_back("no locations match");
  const bool number = has_digits(change);
  const bool zero = numeric_value(change.magnitude_text) == 0;
  if (!number || zero) {
    std::string what = number ? "the change reads as zero" : "the change is not a number";
    if (change.op == RateOperator::None)
      what += ": every rate of the target becomes 0.0000";
    else
      what += ": no rate of the target moves";
    warnings.push_back(what);
  }
  std::size_t below = 0, above = 0, steps = 0;
  for (const RateRow& row : rows) {
    const double after = rate_value(row.new_rate);
    if (after < kLowestRate) ++below;
    if (after > kHighestRate) ++above;
    if (std::fabs(after - rate_value(row.old_rate)) > kLargestStep) ++steps;
  }
  if (below > 0) warnings.push_back(count_of(below, "would fall below 0"));
  if (above > 0) warnings.push_back(count_of(above, "would rise above 20"));
  if (steps > 0) warnings.push_back(count_of(steps, "would move by more than 3 points"));
  return warnings;
}

}  // namespace kav::rates
