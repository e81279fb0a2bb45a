// The days after today on which a part of the states' rates or boundaries begins or ends, with
// the zip codes that then take another rate: a rate file names its next quarter's rates ahead
// of their day, which today's import schedules (zip_schedule.h).
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "rates/effective_date.h"
#include "rates/location_table.h"
#include "rates/sst_records.h"
#include "rates/store_types.h"
#include "rates/zip_stacks.h"

namespace kav::rates {

struct PartsAhead {
  Date day;
  // The zip codes whose rate on the day differs from the day before, with their new rates, in
  // zip code order.
  std::vector<ZipStacks::ZipRate> changes{};
};

struct DaysAhead {
  std::vector<PartsAhead> days;
  // Days after the last of them on which parts begin or end were not looked at.
  bool more = false;
};

// The begin days after `after`, and the days after the end days on or after it, of the states'
// jurisdiction rates.
void add_rate_days(store::TableStore& store, int tax_table, const std::vector<int>& states,
                   FileDay after, std::set<FileDay>& days);
// The same of one boundary.
void add_boundary_days(const BoundaryRecord& boundary, FileDay after, std::set<FileDay>& days);

// The first kMostDaysAhead of the days with the zip codes that change on each under the policy,
// by the states' tables as they stand in the unit of work; `today_rates` is each zip code's rate
// today, as the import works it out. Days on which no zip code changes are left out. A zip code
// that no boundary reaches on a day keeps the rate it had.
inline constexpr std::size_t kMostDaysAhead = 4;
DaysAhead parts_ahead(store::TableStore& store, int tax_table, const LocationTable& locations,
                      const std::vector<int>& states, Zip5Policy policy,
                      const std::set<FileDay>& days,
                      std::unordered_map<std::string, RateUnits> today_rates);

}  // namespace kav::rates
