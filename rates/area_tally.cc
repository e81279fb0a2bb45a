#include "rates/area_tally.h"

#include <algorithm>
#include <map>
#include <span>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/number_value.h"
#include "common/text_order.h"
#include "rates/target_match.h"

namespace kav::rates {

namespace {

struct AreaCount {
  RateSummary rates;
  std::vector<std::string> rate_texts;
  std::vector<bool> reached;  // by each open change
};

AreaKey county_of(const LocationRecord& location) {
  return {std::string(trim_right(text_of(location.state))),
          std::string(trim_right(text_of(location.county)))};
}

bool same_area(const AreaKey& a, const AreaKey& b) {
  return compare_text(a.state, b.state) == 0 && compare_text(a.place, b.place) == 0;
}

// How many different counties the zip code's records name.
std::size_t county_count(std::span<const LocationRecord> records) {
  std::vector<AreaKey> counties;
  for (const LocationRecord& record : records) {
    AreaKey county = county_of(record);
    if (std::none_of(counties.begin(), counties.end(),
                     [&](const AreaKey& seen) { return same_area(seen, county); }))
      counties.push_back(std::move(county));
  }
  return counties.size();
}

void finish(AreaCount& count) {
  auto& texts = count.rate_texts;
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return numeric_value(a) < numeric_value(b);
  });
  if (texts.empty()) return;
  count.rates.lowest = texts.front();
  count.rates.median = texts[(texts.size() - 1) / 2];
  count.rates.highest = texts.back();
}

}  // namespace

bool AreaLess::operator()(const AreaKey& a, const AreaKey& b) const {
  const int state = compare_text(a.state, b.state);
  return state != 0 ? state < 0 : compare_text(a.place, b.place) < 0;
}

std::vector<AreaRow> tally_areas(const RateSurvey& survey, const AreaOf& area_of) {
  std::map<AreaKey, AreaCount, AreaLess> areas;
  std::vector<HeldTarget> open;
  for (const PendingChange& change : survey.open) open.emplace_back(change.target);
  const std::span<const LocationRecord> all(survey.locations);
  for (auto first = all.begin(); first != all.end();) {
    const std::string_view zip = trim_right(text_of(first->zip_code));
    const auto last = std::find_if(first, all.end(), [&](const LocationRecord& record) {
      return trim_right(text_of(record.zip_code)) != zip;
    });
    const std::span<const LocationRecord> records(first, last);
    first = last;
    const auto rate = survey.rates.find(std::string(zip));
    const bool shared = county_count(records) > 1;
    std::vector<const AreaKey*> counted;
    for (const LocationRecord& record : records) {
      const auto key = area_of(record);
      if (!key) continue;
      auto [at, added] = areas.try_emplace(*key);
      AreaCount& count = at->second;
      if (added) count.reached.assign(survey.open.size(), false);
      for (std::size_t c = 0; c < survey.open.size(); ++c) {
        if (!count.reached[c] && in_target(record, open[c])) count.reached[c] = true;
      }
      if (std::find(counted.begin(), counted.end(), &at->first) != counted.end()) continue;
      counted.push_back(&at->first);
      ++count.rates.zips;
      if (shared) ++count.rates.shared;
      if (rate == survey.rates.end())
        ++count.rates.without_rate;
      else
        count.rate_texts.push_back(rate->second);
    }
  }
  std::vector<AreaRow> rows;
  rows.reserve(areas.size());
  for (auto& [key, count] : areas) {
    finish(count);
    AreaRow row{key, count.rates, 0, 0};
    for (std::size_t c = 0; c < survey.open.size(); ++c) {
      if (!count.reached[c]) continue;
      if (survey.open[c].effective <= survey.today)
        ++row.due;
      else
        ++row.pending;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<AreaKey> state_area(const LocationRecord& location) {
  return AreaKey{std::string(trim_right(text_of(location.state))), {}};
}

AreaOf county_area_in(std::string state) {
  return [state = std::move(state)](const LocationRecord& location) -> std::optional<AreaKey> {
    AreaKey county = county_of(location);
    if (compare_text(county.state, state) != 0) return std::nullopt;
    return county;
  };
}

std::vector<AreaRow> area_rows(const RateSurvey& survey, const std::string& state) {
  std::vector<AreaRow> rows = tally_areas(
      survey, state.empty() ? AreaOf(state_area) : county_area_in(utf8_to_cp850(state)));
  const auto shown = [](std::optional<std::string>& rate) {
    if (rate) *rate = cp850_to_utf8(*rate);
  };
  for (AreaRow& row : rows) {
    row.key = {cp850_to_utf8(row.key.state), cp850_to_utf8(row.key.place)};
    shown(row.rates.lowest);
    shown(row.rates.median);
    shown(row.rates.highest);
  }
  return rows;
}

}  // namespace kav::rates
