// The zip codes of areas (states, counties, county shapes) and their rates on a survey's day:
// how many, how many without a rate, the lowest, median and highest rate, how many stand in
// more than one county, and the pending changes that reach the area.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/rate_survey.h"

namespace kav::rates {

// An area by its state and a place within it (empty for a whole state), in code page 850 and
// told apart by the text order: "Harris" and "HARRIS" are one county.
struct AreaKey {
  std::string state;
  std::string place;
};

struct AreaLess {
  bool operator()(const AreaKey& a, const AreaKey& b) const;
};

struct RateSummary {
  int zips = 0;
  int without_rate = 0;
  // Zip codes whose location records name more than one county (state and county name).
  int shared = 0;
  // Rate texts of the area's zip codes with a rate, by their numeric value; the median is the
  // lower middle one for an even count, so it is always a rate some zip code has.
  std::optional<std::string> lowest;
  std::optional<std::string> median;
  std::optional<std::string> highest;
};

struct AreaRow {
  AreaKey key;
  RateSummary rates;
  // Changes still pending whose target takes in one of the area's location records: not yet
  // due (dated after the survey's today), and due but not applied.
  int pending = 0;
  int due = 0;
};

// The area a location record counts in; none to leave it out.
using AreaOf = std::function<std::optional<AreaKey>(const LocationRecord&)>;

// One row an area, in the text order of state and place. A zip code counts once in each area
// one of its location records is in.
std::vector<AreaRow> tally_areas(const RateSurvey& survey, const AreaOf& area_of);

// The record's state as an area.
std::optional<AreaKey> state_area(const LocationRecord& location);
// The record's county when it is in the state (text order), as an area.
AreaOf county_area_in(std::string state);

// The areas a program shows: one row a state, or with a state (UTF-8, empty for none) one a
// county of it; names and rates in UTF-8.
std::vector<AreaRow> area_rows(const RateSurvey& survey, const std::string& state);

}  // namespace kav::rates
