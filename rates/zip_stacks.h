// A zip code's rate from its boundaries: each boundary in force is a stack of jurisdictions
// whose general rates add up, and where a zip code has several stacks (ZIP+4 ranges, or a
// 5-digit record and ranges inside it) the policy picks one rate for the zip code as a whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rates/jurisdiction_tables.h"
#include "rates/location_table.h"
#include "rates/rate_part.h"
#include "rates/sst_records.h"

namespace kav::rates {

// lowest: the lowest rate of any of the zip code's stacks, the rule for a 5-digit lookup;
// dominant: the rate that applies to the most of its 10,000 ZIP+4 codes (a code takes the range
// that covers it, else the 5-digit record), the lower on a tie.
enum class Zip5Policy { Lowest, Dominant };

std::string_view policy_name(Zip5Policy policy);
std::optional<Zip5Policy> policy_named(std::string_view name);
// Every policy's name: lowest, dominant.
std::vector<std::string> policy_names();

// The boundary's parts in force on the day, state first, then county, city and the special
// districts in the boundary's order; a jurisdiction with no rate on that day adds none. The
// county is named `county_name` when one is given.
std::vector<RatePart> boundary_parts(const BoundaryRecord& boundary, const JurisdictionRates& rates,
                                     FileDay day, std::string_view county_name = {});

RateUnits parts_sum(const std::vector<RatePart>& parts);

// The stacks of every zip code its boundaries reach, one boundary at a time; a few numbers per
// zip code, so memory does not grow with the boundaries.
class ZipStacks {
 public:
  explicit ZipStacks(const LocationTable& locations) : locations_(locations) {}

  // A 5-digit record reaches the zip codes of its range that the location table knows, and its
  // first and last; a ZIP+4 range the zip codes it lies in. `line` is the file's line, 0 for a
  // boundary read from the table.
  void add(const BoundaryRecord& boundary, RateUnits rate, int line);

  struct ZipRate {
    std::string zip;
    int state = 0;  // FIPS
    RateUnits rate = 0;
    int line = 0;  // the first line that reached the zip code
  };
  // In zip code order.
  std::vector<ZipRate> rates(Zip5Policy policy) const;

 private:
  struct Stacks {
    int state = 0;
    int line = 0;
    std::optional<RateUnits> lowest_zip_record;
    // ZIP+4 codes covered at each rate.
    std::vector<std::pair<RateUnits, int>> covered;
  };
  void reach(const std::string& zip, const BoundaryRecord& boundary, RateUnits rate, int line);

  const LocationTable& locations_;
  std::unordered_map<std::string, Stacks> zips_;
};

}  // namespace kav::rates
