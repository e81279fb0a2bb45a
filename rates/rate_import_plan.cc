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
  // A zip code of the row outside the row's state refuses the whole row, before any of its zip
  // codes is taken.
  for (const ZipPattern& pattern : row.zips) {
    if (!pattern.single()) continue;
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
      assign(location.zip, row, true);
      ++matched;
    }
  };
  if (row.zips.empty()) take_all(locations_.all());
  for (const ZipPattern& pattern : row.zips) {
    if (!pattern.single()) {
      take_all(locations_.matching(pattern));
      continue;
    }
    const LocationZip* location = locations_.find(pattern.low);
    if (!location || fits(*location, row)) {
      assign(pattern.low, row, location != nullptr);
      ++matched;
    }
  }
  if (matched == 0) summary_.matched_nothing.push_back(row.line);
}

void ImportPlanner::refuse(RowError error) {
  ++summary_.rows_read;
  summary_.refused.push_back(std::move(error));
}

void ImportPlanner::assign(const std::string& zip, const ImportRow& row, bool located) {
  ZipEntry& entry = entries_[zip];
  if (entry.rates.empty()) {
    entry.state = row.state;
    entry.located = located;
  }
  const auto same = std::find_if(entry.rates.begin(), entry.rates.end(),
                                 [&](const PriorityRate& r) { return r.priority == row.priority; });
  if (same == entry.rates.end()) {
    entry.rates.push_back({row.priority, row.rate, row.line});
    return;
  }
  if (same->rate == row.rate) return;
  if (entry.conflict.empty()) entry.conflict.emplace_back(same->line, same->rate);
  entry.conflict.emplace_back(row.line, row.rate);
}

std::string ImportPlanner::state_of(const LocationZip& location, const ZipEntry& entry) const {
  const auto states = zip_states(&location, location.zip);
  if (has_state(states, entry.state)) return entry.state;
  return states.empty() ? std::string() : states.front();
}

namespace {

// "counties ADJUNTAS, PONCE" for each kind of place the zip code lies in more than one of.
std::vector<std::string> shared_places(const LocationZip& location) {
  std::vector<std::string> places;
  for (const auto& [kind, names] :
       {std::pair{"counties ", &location.counties}, std::pair{"cities ", &location.cities},
        std::pair{"states ", &location.states}}) {
    if (names->size() < 2) continue;
    std::string place = kind;
    for (std::size_t i = 0; i < names->size(); ++i) place += (i ? ", " : "") + (*names)[i];
    places.push_back(std::move(place));
  }
  return places;
}

}  // namespace

ImportPlan ImportPlanner::finish(const CurrentRates& current) {
  ImportPlan plan;
  std::vector<const std::pair<const std::string, ZipEntry>*> ordered;
  ordered.reserve(entries_.size());
  for (const auto& item : entries_) ordered.push_back(&item);
  std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->first < b->first; });

  std::map<std::string, int> changing_by_state;
  for (const auto* item : ordered) {
    const auto& [zip, entry] = *item;
    if (!entry.conflict.empty()) {
      summary_.twice.push_back({zip, entry.conflict});
      continue;
    }
    RateUnits rate = 0;
    for (const PriorityRate& r : entry.rates) rate += r.rate;
    if (rate > kHighestRate) {
      summary_.above_limit.push_back(zip);
      continue;
    }
    if (!entry.located) summary_.not_in_locations.push_back(zip);
    const std::string new_rate = units_text(rate);
    const auto now = current.find(zip);
    PlannedWrite write{{zip, std::nullopt, new_rate}, {}, {}};
    if (now == current.end()) {
      ++summary_.added;
    } else if (stored_units(now->second) == rate) {
      ++summary_.unchanged;
      continue;
    } else {
      ++summary_.changed;
      write.old_rate = now->second;
      const RateUnits move = rate - stored_units(now->second);
      if (move > kReviewMove || -move > kReviewMove)
        summary_.review_moves.push_back({zip, now->second, new_rate});
    }
    // A zip code the location table lacks is imported and listed, and counts for no state's
    // share: its state has no zip codes to compare with.
    if (const LocationZip* location = locations_.find(zip)) {
      write.state = state_of(*location, entry);
      if (!write.state.empty()) ++changing_by_state[write.state];
      write.places = shared_places(*location);
    } else {
      const auto states = zip_states(nullptr, zip);
      write.state = has_state(states, entry.state) || states.empty() ? entry.state : states.front();
    }
    plan.writes.push_back(std::move(write));
  }

  for (const auto& [state, changing] : changing_by_state) {
    const int zips = locations_.zips_in_state(state);
    if (changing * 100 > kReviewPercentOfState * zips)
      summary_.review_states.push_back({state, changing, zips});
  }
  plan.summary = std::move(summary_);
  summary_ = {};
  entries_.clear();
  return plan;
}

}  // namespace kav::rates
