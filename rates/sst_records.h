// The records of the states' official rate and boundary files (one common layout for every
// state that publishes them): comma-separated, no header row. A record is read into its values
// or refused with why; codes are numbers, since their leading zeros vary from file to file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/rate_units.h"

namespace kav::rates {

// A day as the files write it, CCYYMMDD, as a number that orders as the days do.
using FileDay = std::int32_t;
// The end of a rate or boundary that has none; 29991231 and 99991231 both read as it.
inline constexpr FileDay kOpenEnd = 99991231;

// CCYYMMDD of a calendar day.
FileDay file_day(int year, unsigned month, unsigned day);

enum class JurisdictionKind { State, County, City, Special };

// "state", "county", "city", "special".
std::string_view kind_word(JurisdictionKind kind);

// The kind of a jurisdiction type code: 45 the state, 0 the county, 1, 2, 3 and 5 a city or
// place, 26, 49, 63, 69 and 79 a special district; nothing for another.
std::optional<JurisdictionKind> kind_of_type(int type);

// One dated rate of a jurisdiction: a row of the rate file.
struct JurisdictionRate {
  int state = 0;  // FIPS
  int type = 0;   // the jurisdiction type code
  std::int64_t code = 0;
  RateUnits general = 0;  // intrastate; what a zip code's combined rate adds up
  RateUnits general_interstate = 0;
  RateUnits food = 0;
  RateUnits food_interstate = 0;
  FileDay begins = 0;
  FileDay ends = kOpenEnd;
};

// Why the fields are no rate record, or nothing when `rate` holds them: nine fields, numbers
// for the codes, fractions from 0 to 0.2 for the rates (the food rates may be empty), two
// days with the end not before the beginning, and a type of kind_of_type.
std::optional<std::string> read_rate_record(const std::vector<std::string>& fields,
                                            JurisdictionRate& rate);

// A special district of a boundary: the authority type is the district's type in the rate file.
struct SpecialDistrict {
  int type = 0;
  std::int64_t code = 0;
};

inline constexpr std::size_t kMostSpecialDistricts = 20;

// One boundary: a 5-digit zip code range (Z), a ZIP+4 range (4) or an address range (A), with
// the jurisdictions whose rates apply inside it.
struct BoundaryRecord {
  char kind = 'Z';  // 'Z', '4' or 'A', upper case whatever the file wrote
  FileDay begins = 0;
  FileDay ends = kOpenEnd;
  std::string low;          // nine digits: the zip code and its extension, 0000 for a Z range
  std::string high;         // nine digits: 9999 for a Z range
  std::string city;         // as written
  int state = 0;            // FIPS
  bool state_tax = true;    // false where the state indicator is 00
  std::int64_t county = 0;  // 0: none
  std::int64_t place = 0;   // 0: none
  std::vector<SpecialDistrict> specials;
};

// Why the fields are no boundary record, or nothing when `boundary` holds them.
std::optional<std::string> read_boundary_record(const std::vector<std::string>& fields,
                                                BoundaryRecord& boundary);

}  // namespace kav::rates
