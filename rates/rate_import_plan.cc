#include "rates/rate_import_plan.h"

#include <algorithm>
#include <map>

#include "rates/zip_states.h"

namespace kav::rates {

bool ImportPlanner::fits(const LocationZip& location, const ImportRow& row) const {
  if (!row.state.empty() && !has_state(zip_states(&location, location.zip), row.state))
    return false;
  return row.cities.empty() ||
         std::any_of(row.cities.begin(), row.cities.end(),
                     [&](const std::string& city) { return location.in_city(city); });
}

std::string ImportPlanner::state_refusal(const ZipPattern& zip,
                                         const std::string& row_state) const {
  const LocationZip* location = locations_.find(zip.low);
  const auto states = zip_states(location, zip.low);
  const std::string named =
      "zip code " + zip.low + (zip.padded ? " (its leading zeros put back)" : "");
  if (states.empty()) return named + std::string(kNoKnownState);
  if (row_state.empty()) {
    if (!zip.padded) return {};
    return named + " needs the row's state: the row names none to check its zeros by";
  }
  if (has_state(states, row_state)) return {};
  const std::string by = location && !location->states.empty()
                             ? "the location table"
                             : "its prefix " + zip.low.substr(0, 3);
  return named + " lies in " + states_text(states) + " (" + by + "), not in " + row_state;
}

void ImportPlanner::add(const ImportRow& row) {
  ++summary_.rows_read;
  // Looked up once for all the zip codes the row reaches.
  row_name_ = keep_parts_ ? name_number(row.name) : 0;
  // A row that names its state and no city needs of a zip code only that it has a record of
  // the state; that is asked first, the zip code's whole entry only when it has none.
  in_state_.assign(row.zips.size(), false);
  if (!row.state.empty() && row.cities.empty())
    for (std::size_t i = 0; i < row.zips.size(); ++i)
      in_state_[i] = row.zips[i].single() && locations_.surely_in_state(row.zips[i].low, row.state);
  // A zip code of the row outside the row's state refuses the whole row, before any of its zip
  // codes is taken.
  for (std::size_t i = 0; i < row.zips.size(); ++i) {
    const ZipPattern& pattern = row.zips[i];
    if (!pattern.single() || in_state_[i]) continue;
    std::string reason = state_refusal(pattern, row.state);
    if (!reason.empty()) {
      summary_.refused.push_back({row.line, std::move(reason)});
      return;
    }
  }
  int matched = 0;
  const auto take_all = [&](std::span<const LocationZip> zips) {
    for (const LocationZip& location : zips) {
      if (!fits(location, row)) continue;
      assign(location.zip, row, &location);
      ++matched;
    }
  };
  if (row.zips.empty()) take_all(locations_.all());
  for (std::size_t i = 0; i < row.zips.size(); ++i) {
    const ZipPattern& pattern = row.zips[i];
    if (in_state_[i]) {
      assign_in_state(pattern.low, row);
      ++matched;
      continue;
    }
    if (!pattern.single()) {
      take_all(locations_.matching(pattern));
      continue;
    }
    const LocationZip* location = locations_.find(pattern.low);
    if (!location || fits(*location, row)) {
      assign(pattern.low, row, location);
      ++matched;
    }
  }
  if (matched == 0) summary_.matched_nothing.push_back(row.line);
}

void ImportPlanner::refuse(RowError error) {
  ++summary_.rows_read;
  summary_.refused.push_back(std::move(error));
}

void ImportPlanner::assign(const std::string& zip, const ImportRow& row,
                           const LocationZip* location) {
  ZipEntry& entry = entries_[zip];
  if (!entry.has_rate) {
    entry.located = location != nullptr;
    if (location) {
      entry.state = state_number(state_of(*location, row.state));
    } else {
      const auto states = zip_states(nullptr, zip);
      entry.state =
          state_number(has_state(states, row.state) || states.empty() ? row.state : states.front());
    }
  }
  add_rate(zip, entry, row);
}

void ImportPlanner::assign_in_state(const std::string& zip, const ImportRow& row) {
  ZipEntry& entry = entries_[zip];
  if (!entry.has_rate) {
    entry.located = true;
    entry.state = state_number(row.state);
  }
  add_rate(zip, entry, row);
}

std::uint32_t ImportPlanner::state_number(const std::string& state) {
  if (state.empty()) return 0;
  const auto known = std::find(states_.begin(), states_.end(), state);
  if (known != states_.end()) return static_cast<std::uint32_t>(known - states_.begin()) + 1;
  states_.push_back(state);
  return static_cast<std::uint32_t>(states_.size());
}

std::uint32_t ImportPlanner::name_number(const std::string& name) {
  if (name.empty()) return 0;
  const auto [known, added] =
      name_numbers_.emplace(name, static_cast<std::uint32_t>(names_.size()) + 1);
  if (added) names_.push_back(name);
  return known->second;
}

void ImportPlanner::add_rate(const std::string& zip, ZipEntry& entry, const ImportRow& row) {
  const PriorityRate given{row.rate, row.priority, row.line, row_name_};
  if (keep_parts_ && !row.parts.empty()) {
    // A vendor's row is one zip code's: its list is its own.
    read_parts_.start(zip);
    for (const RatePart& part : row.parts) read_parts_.add(part);
    entry.parts = static_cast<std::uint32_t>(read_parts_.size());
  }
  if (!entry.has_rate) {
    entry.first = given;
    entry.has_rate = true;
    return;
  }
  const PriorityRate* same = entry.first.priority == row.priority ? &entry.first : nullptr;
  if (!same) {
    std::vector<PriorityRate>& more = more_rates(entry).more;
    const auto found = std::find_if(more.begin(), more.end(), [&](const PriorityRate& r) {
      return r.priority == row.priority;
    });
    if (found == more.end()) {
      more.push_back(given);
      return;
    }
    same = &*found;
  }
  if (same->rate == row.rate) return;
  const PriorityRate was = *same;
  auto& conflict = more_rates(entry).conflict;
  if (conflict.empty()) conflict.emplace_back(was.line, was.rate);
  conflict.emplace_back(row.line, row.rate);
}

ImportPlanner::MoreRates& ImportPlanner::more_rates(ZipEntry& entry) {
  if (entry.more == 0) {
    more_rates_.emplace_back();
    entry.more = static_cast<std::uint32_t>(more_rates_.size());
  }
  return more_rates_[entry.more - 1];
}

std::uint32_t ImportPlanner::plan_parts(const std::string& zip, const ZipEntry& entry) {
  if (entry.parts > 0) return entry.parts - 1;
  read_parts_.start(zip);
  const auto list = static_cast<std::uint32_t>(read_parts_.size() - 1);
  const MoreRates* more = more_rates(entry);
  if (!more || more->more.empty()) return list;
  std::vector<PriorityRate> rows = more->more;
  rows.insert(rows.begin(), entry.first);
  std::stable_sort(rows.begin(), rows.end(), [](const PriorityRate& a, const PriorityRate& b) {
    return a.priority < b.priority;
  });
  for (const PriorityRate& row : rows) {
    const JurisdictionKind kind = row.priority <= 1   ? JurisdictionKind::State
                                  : row.priority == 2 ? JurisdictionKind::County
                                  : row.priority == 3 ? JurisdictionKind::City
                                                      : JurisdictionKind::Special;
    read_parts_.add({kind, 0, row.name > 0 ? names_[row.name - 1] : std::string(), row.rate});
  }
  return list;
}

std::string ImportPlanner::state_of(const LocationZip& location,
                                    const std::string& row_state) const {
  const auto states = zip_states(&location, location.zip);
  if (has_state(states, row_state)) return row_state;
  return states.empty() ? std::string() : states.front();
}

ImportPlan ImportPlanner::finish(const CurrentRates& current) {
  return finish(
      [&](const std::vector<std::string>& zips, std::vector<std::optional<std::string>>& rates) {
        rates.clear();
        for (const std::string& zip : zips) {
          const auto now = current.find(zip);
          rates.push_back(now == current.end() ? std::nullopt : std::optional(now->second));
        }
      });
}

ImportPlan ImportPlanner::finish(const RatesOf& rates_of) {
  ImportPlan plan;
  // Each entry is dropped once its write is made, so the two are not held whole at once.
  std::vector<decltype(entries_)::iterator> ordered;
  ordered.reserve(entries_.size());
  for (auto item = entries_.begin(); item != entries_.end(); ++item) ordered.push_back(item);
  std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->first < b->first; });

  std::map<std::string, int> changing_by_state;
  // The lists of the zip codes imported, in zip code order: the plan takes the lists as read.
  std::vector<std::uint32_t> part_order;
  std::vector<std::string> zips;
  std::vector<std::optional<std::string>> rates;
  // The rates are asked for a slice of the zip codes at a time, so what is held for them
  // stays small however many the file names.
  constexpr std::size_t kSlice = 4096;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (i % kSlice == 0) {
      zips.clear();
      for (std::size_t j = i; j < std::min(ordered.size(), i + kSlice); ++j)
        zips.push_back(ordered[j]->first);
      rates_of(zips, rates);
    }
    const std::optional<std::string>& now = rates[i % kSlice];
    const auto node = entries_.extract(ordered[i]);
    const std::string& zip = node.key();
    const ZipEntry& entry = node.mapped();
    const MoreRates* more = more_rates(entry);
    if (more && !more->conflict.empty()) {
      summary_.twice.push_back({zip, more->conflict});
      continue;
    }
    RateUnits rate = entry.first.rate;
    if (more)
      for (const PriorityRate& r : more->more) rate += r.rate;
    if (rate > kHighestRate) {
      summary_.above_limit.push_back(zip);
      continue;
    }
    if (!entry.located) summary_.not_in_locations.push_back(zip);
    if (keep_parts_) part_order.push_back(plan_parts(zip, entry));
    const std::string new_rate = units_text(rate);
    PlannedWrite write{{zip, now, new_rate}, {}};
    if (!now) {
      ++summary_.added;
    } else if (stored_units(*now) == rate) {
      ++summary_.unchanged;
      continue;
    } else {
      ++summary_.changed;
      const RateUnits move = rate - stored_units(*now);
      if (move > kReviewMove || -move > kReviewMove)
        summary_.review_moves.push_back({zip, *now, new_rate});
    }
    if (entry.state > 0) write.state = states_[entry.state - 1];
    // A zip code the location table lacks is imported and listed, and counts for no state's
    // share: its state has no zip codes to compare with.
    if (entry.located && !write.state.empty()) ++changing_by_state[write.state];
    plan.writes.push_back(write);
  }

  for (const auto& [state, changing] : changing_by_state) {
    const int zips = locations_.zips_in_state(state);
    if (changing * 100 > kReviewPercentOfState * zips)
      summary_.review_states.push_back({state, changing, zips});
  }
  read_parts_.keep_in_order(std::move(part_order));
  plan.parts = std::move(read_parts_);
  plan.summary = std::move(summary_);
  summary_ = {};
  entries_.clear();
  more_rates_.clear();
  states_.clear();
  names_.clear();
  name_numbers_.clear();
  read_parts_ = {};
  return plan;
}

}  // namespace kav::rates
