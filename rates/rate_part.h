// A part of a zip code's rate: the share of one jurisdiction, or of the special districts
// together, as the states' files and the vendors' and shops' tables give it.
#pragma once

#include <cstdint>
#include <string>

#include "rates/rate_units.h"
#include "rates/sst_records.h"

namespace kav::rates {

struct RatePart {
  JurisdictionKind kind;
  std::int64_t code = 0;  // the jurisdiction's FIPS code; 0 when the table names none
  std::string name;       // UTF-8 as the tables give it; code page 850 in an import's rows
  RateUnits rate = 0;
};

}  // namespace kav::rates
