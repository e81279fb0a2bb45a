#include "rates/change_review.h"

#include "rates/rate_units.h"

namespace kav::rates {

namespace {

RateUnits units_of(const std::optional<std::string>& text) {
  return text ? stored_units(*text) : 0;
}

std::string count_of(std::size_t count, const char* what) {
  return std::to_string(count) + (count == 1 ? " rate " : " rates ") + what;
}

}  // namespace

std::vector<std::string> review_rows(const std::vector<RateRow>& rows) {
  std::vector<std::string> warnings;
  std::size_t below = 0, above = 0, steps = 0;
  for (const RateRow& row : rows) {
    // A removed record (an undo taking back an addition) has no new rate to look at.
    if (!row.new_rate) continue;
    const RateUnits after = units_of(row.new_rate);
    const RateUnits move = after - units_of(row.old_rate);
    if (after < 0) ++below;
    if (after > kHighestRate) ++above;
    if (move > kReviewMove || -move > kReviewMove) ++steps;
  }
  if (below > 0) warnings.push_back(count_of(below, "would fall below 0"));
  if (above > 0) warnings.push_back(count_of(above, "would rise above 20"));
  if (steps > 0) warnings.push_back(count_of(steps, "would move by more than 3 points"));
  return warnings;
}

std::vector<std::string> review_change(const RateChange& change, const std::vector<RateRow>& rows,
                                       bool matched_locations) {
  std::vector<std::string> warnings;
  if (!matched_locations) warnings.emplace_back("no locations match");
  if (reads_as_zero(change)) {
    std::string what =
        has_digits(change) ? "the change reads as zero" : "the change is not a number";
    if (change.op == RateOperator::None)
      what += ": every rate of the target becomes 0.0000";
    else
      what += ": no rate of the target moves";
    warnings.push_back(what);
  }
  for (std::string& warning : review_rows(rows)) warnings.push_back(std::move(warning));
  return warnings;
}

std::vector<std::string> review_import(const ImportSummary& summary) {
  std::vector<std::string> warnings;
  for (const StateShare& s : summary.review_states) {
    warnings.push_back(s.state + ": " + std::to_string(s.changing) + " of " +
                       std::to_string(s.zips) + " zip codes change, more than " +
                       std::to_string(kReviewPercentOfState) + " percent");
  }
  if (!summary.review_moves.empty())
    warnings.push_back(count_of(summary.review_moves.size(), "would move by more than 3 points"));
  return warnings;
}

std::string accepted_note(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return {};
  std::string note = "review accepted:";
  for (std::size_t i = 0; i < warnings.size(); ++i) note += (i == 0 ? " " : "; ") + warnings[i];
  return note;
}

std::string joined_notes(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

}  // namespace kav::rates
