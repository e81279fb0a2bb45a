/*
 * Counts an undo's rate rows by state and turns each count into a line of text. The states of all
 * zip codes are fetched in one call before the counting, and the sorted map then sets the order of
 * the lines.
 */
#include "kavrate/undo_states.h"

#include <map>
#include <optional>

namespace kav::kavrate {

namespace {

struct StateCounts {
  std::int64_t put_back = 0;
  std::int64_t removed = 0;
  std::int64_t added = 0;
};

std::string counts_line(const std::string& state, const StateCounts& c, Format format) {
  return state + ": " + figure(c.put_back, format) + " tax records put back, " +
         figure(c.removed, format) + " removed, " + figure(c.added, format) + " added";
}

}  // namespace

std::vector<std::string> undo_by_state(rates::RateFiles& files,
                                       const std::vector<rates::RateRow>& rows, Format format) {
  std::vector<std::string> zips;
  for (const auto& row : rows) zips.push_back(row.zip);
  const std::vector<std::optional<std::string>> located = files.location_states(zips);
  std::map<std::string, StateCounts> states;
  StateCounts unlocated;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // `located` is read by the index of `rows`, so the two must stay in step; a state met first
    // starts from zero counts.
    StateCounts& counts = located[i] ? states[*located[i]] : unlocated;
    // No new rate is tested first, so a row with neither rate counts as removed.
    if (!rows[i].new_rate)
      ++counts.removed;
    else if (!rows[i].old_rate)
      ++counts.added;
    else
      ++counts.put_back;
  }
  std::vector<std::string> lines;
  for (const auto& [state, counts] : states) lines.push_back(counts_line(state, counts, format));
  if (unlocated.put_back + unlocated.removed + unlocated.added > 0)
    lines.push_back(counts_line("not in the location table", unlocated, format));
  return lines;
}

}  // namespace kav::kavrate
