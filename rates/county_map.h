// The counties of a state, or of every state, coloured by their rates on a survey's day: each
// county shape with the zip codes found for it, the bins of the legend, and the counties of the
// location file that no shape stands for.
//
// A location record's county is the shape whose FIPS code its Area holds (the generator's
// sample form) when that shape is of the record's state; otherwise the shape of the record's
// state whose name is the record's county in the text order (case and accents as it has them).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rates/area_tally.h"
#include "rates/rate_survey.h"
#include "rates/us_atlas.h"

namespace kav::rates {

// Medians from `low` to `high`, both inclusive; a colour as "#rrggbb".
struct RateBin {
  double low = 0;
  double high = 0;
  std::string label;
  std::string colour;
};

struct MapCounty {
  const Shape* shape = nullptr;
  std::string state;               // postal code
  std::optional<AreaRow> row;      // none when no location record is in the county
  std::optional<std::size_t> bin;  // none without a rate
};

struct CountyMap {
  std::string title;  // UTF-8
  std::vector<MapCounty> counties;
  std::vector<const Shape*> states;
  std::vector<RateBin> bins;
  // Counties of the location file (state and county, UTF-8) that no shape stands for.
  std::vector<AreaKey> unmatched;
  // Counties found by their name, their records' Area holding no FIPS code of a shape.
  int found_by_name = 0;
};

// The map of one state (by postal code, either case), or of every state without one. A state
// the shapes do not have gives a map without counties. The shapes must outlive the map.
CountyMap county_map(const Atlas& atlas, const RateSurvey& survey,
                     const std::optional<std::string>& state);

}  // namespace kav::rates
