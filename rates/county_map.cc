#include "rates/county_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>
#include <unordered_map>

#include "common/cp850.h"
#include "common/digits.h"
#include "common/fixed_text.h"
#include "common/number_value.h"
#include "common/text_order.h"
#include "rates/state_codes.h"

namespace kav::rates {

namespace {

// More bins than this tell no more at a glance.
constexpr std::size_t kMostBins = 6;
constexpr double kEdgeStep = 0.25;

bool is_county_code(std::string_view text) {
  return text.size() == 5 && all_digits(text);
}

struct Found {
  const Shape* shape;
  bool by_name;
};

class ShapeFinder {
 public:
  explicit ShapeFinder(const Atlas& atlas) {
    for (const Shape& shape : atlas.counties) {
      by_id_.emplace(shape.id, &shape);
      by_state_[shape.id.substr(0, 2)].push_back({utf8_to_cp850(shape.name), &shape});
    }
  }

  std::optional<Found> find(const LocationRecord& record) const {
    const auto fips = state_fips(trim_right(text_of(record.state)));
    if (!fips) return std::nullopt;
    const std::string_view area = trim_blanks(text_of(record.area));
    if (is_county_code(area) && area.starts_with(*fips)) {
      if (const auto at = by_id_.find(std::string(area)); at != by_id_.end())
        return Found{at->second, false};
    }
    const auto names = by_state_.find(*fips);
    if (names == by_state_.end()) return std::nullopt;
    const std::string_view county = trim_right(text_of(record.county));
    for (const auto& [name, shape] : names->second) {
      if (compare_text(name, county) == 0) return Found{shape, true};
    }
    return std::nullopt;
  }

 private:
  std::unordered_map<std::string, const Shape*> by_id_;
  // Names in code page 850, by the state's FIPS code.
  std::unordered_map<std::string, std::vector<std::pair<std::string, const Shape*>>> by_state_;
};

// A rate as a legend shows it: at least two decimals, at most four, no trailing zeros past two.
std::string rate_label(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string label = text;
  while (label.size() > 1 && label.back() == '0' && label[label.size() - 3] != '.')
    label.pop_back();
  return label;
}

// From a pale yellow for the lowest bin to a deep red for the highest.
std::string bin_colour(std::size_t bin, std::size_t bins) {
  const double t = bins < 2 ? 0.5 : static_cast<double>(bin) / static_cast<double>(bins - 1);
  const auto mix = [t](int from, int to) { return static_cast<int>(from + (to - from) * t + 0.5); };
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", mix(255, 189), mix(237, 0), mix(160, 38));
  return colour;
}

// One bin a median when they are few, otherwise at most kMostBins equal spans from the lowest
// to the highest, their edges on quarter points so the legend reads "6.25 to 6.75".
std::vector<RateBin> rate_bins(std::vector<double> medians) {
  std::sort(medians.begin(), medians.end());
  medians.erase(std::unique(medians.begin(), medians.end()), medians.end());
  std::vector<RateBin> bins;
  if (medians.size() <= kMostBins) {
    for (const double median : medians) bins.push_back({median, median, rate_label(median), {}});
  } else {
    const double low = std::floor(medians.front() / kEdgeStep) * kEdgeStep;
    const double span =
        std::max(1.0, std::ceil((medians.back() - low) / kMostBins / kEdgeStep)) * kEdgeStep;
    for (double from = low; from <= medians.back(); from += span) {
      const double to = from + span;
      bins.push_back({from, to, rate_label(from) + " to " + rate_label(to), {}});
    }
  }
  for (std::size_t i = 0; i < bins.size(); ++i) bins[i].colour = bin_colour(i, bins.size());
  return bins;
}

std::size_t bin_of(const std::vector<RateBin>& bins, double median) {
  for (std::size_t i = 0; i + 1 < bins.size(); ++i) {
    if (median < bins[i + 1].low) return i;
  }
  return bins.size() - 1;
}

}  // namespace

CountyMap county_map(const Atlas& atlas, const RateSurvey& survey,
                     const std::optional<std::string>& state) {
  CountyMap map;
  const std::optional<std::string> fips = state ? state_fips(*state) : std::nullopt;
  const auto shown = [&](const Shape& shape) {
    return !state || (fips && shape.id.starts_with(*fips));
  };

  const ShapeFinder finder(atlas);
  std::set<AreaKey, AreaLess> unmatched, by_name;
  const auto rows =
      tally_areas(survey, [&](const LocationRecord& record) -> std::optional<AreaKey> {
        AreaKey county{std::string(trim_right(text_of(record.state))),
                       std::string(trim_right(text_of(record.county)))};
        if (state && compare_text(county.state, *state) != 0) return std::nullopt;
        const auto found = finder.find(record);
        if (!found) {
          unmatched.insert(std::move(county));
          return std::nullopt;
        }
        if (found->by_name) by_name.insert(std::move(county));
        return AreaKey{{}, found->shape->id};
      });
  for (const AreaKey& county : unmatched)
    map.unmatched.push_back({cp850_to_utf8(county.state), cp850_to_utf8(county.place)});
  map.found_by_name = static_cast<int>(by_name.size());

  std::unordered_map<std::string, const AreaRow*> row_of;
  for (const AreaRow& row : rows) row_of.emplace(row.key.place, &row);
  std::vector<double> medians;
  for (const Shape& shape : atlas.counties) {
    if (!shown(shape)) continue;
    MapCounty county{&shape, state_postal(shape.id.substr(0, 2)).value_or(""), std::nullopt,
                     std::nullopt};
    if (const auto at = row_of.find(shape.id); at != row_of.end()) {
      county.row = *at->second;
      if (county.row->rates.median) medians.push_back(numeric_value(*county.row->rates.median));
    }
    map.counties.push_back(std::move(county));
  }
  map.bins = rate_bins(medians);
  for (MapCounty& county : map.counties) {
    if (county.row && county.row->rates.median)
      county.bin = bin_of(map.bins, numeric_value(*county.row->rates.median));
  }

  std::string place = "all states";
  for (const Shape& shape : atlas.states) {
    if (state && (!fips || shape.id != *fips)) continue;
    map.states.push_back(&shape);
    if (state) place = shape.name;
  }
  if (state && map.states.empty()) place = cp850_to_utf8(*state);
  map.title = "Median sales-tax rate by county: " + place + ", " +
              (survey.day ? "at the end of " + date_text(*survey.day)
                          : "as held on " + date_text(survey.today));
  return map;
}

}  // namespace kav::rates
