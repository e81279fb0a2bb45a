/*
 * Answers which states a zip code may lie in, from its location when that names any, else from a
 * table indexed by the first three digits. The table is built from the compiled-in ranges on first
 * use and then lives as long as the program, so spans into it stay valid. A span from zip_states
 * may instead point into the caller's location, and is good only as long as that is.
 */
#include "rates/zip_states.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/digits.h"
#include "common/text_order.h"

namespace kav::rates {

namespace {

struct PrefixRange {
  std::string_view from;
  std::string_view to;
  std::string_view state;
};

constexpr PrefixRange kPrefixRanges[] = {
#include "zip_prefix_rows.inc"
};

constexpr int kPrefixes = 1000;

// Reads three characters unchecked; prefix_states makes sure of them first.
int prefix_number(std::string_view digits) {
  return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
}

// The states of every prefix, made once.
const std::array<std::vector<std::string>, kPrefixes>& prefix_table() {
  // Both ends of a range are included. A prefix in several rows collects their states in row
  // order, which is how states_text can come to say "GU or MP".
  static const auto table = [] {
    std::array<std::vector<std::string>, kPrefixes> states;
    for (const PrefixRange& range : kPrefixRanges)
      for (int p = prefix_number(range.from); p <= prefix_number(range.to); ++p)
        states[static_cast<std::size_t>(p)].emplace_back(range.state);
    return states;
  }();
  return table;
}

}  // namespace

std::span<const std::string> prefix_states(std::string_view zip) {
  // Only the first three characters are tested, so a wildcard such as "902*" gets its states too.
  if (zip.size() < 3 || !std::all_of(zip.begin(), zip.begin() + 3, is_digit)) return {};
  return prefix_table()[static_cast<std::size_t>(prefix_number(zip))];
}

std::span<const std::string> zip_states(const LocationZip* location, std::string_view zip) {
  if (location && !location->states.empty()) return location->states;
  return prefix_states(zip);
}

bool has_state(std::span<const std::string> states, std::string_view state) {
  return std::any_of(states.begin(), states.end(),
                     [&](const std::string& s) { return compare_text(s, state) == 0; });
}

std::string states_text(std::span<const std::string> states) {
  std::string text;
  for (const std::string& state : states) text += (text.empty() ? "" : " or ") + state;
  return text;
}

}  // namespace kav::rates
