/*
 * Turns tallied area rows into a report, one report row for each area in the order given. Headings
 * and cells are matched by position alone, so a column added to one list must go into the other at
 * the same place.
 */
#include "kavrate/area_report.h"

#include <string>

namespace kav::kavrate {

Report area_report(const std::vector<rates::AreaRow>& rows, bool counties) {
  Report report;
  report.columns = {"state",   "zips",   "no_rate", "lowest", "median",
                    "highest", "shared", "pending", "due"};
  // Index 1 is the place right after the state. The cells below take the county at the same index,
  // which keeps ten cells under ten headings with counties and nine under nine without.
  if (counties) report.columns.insert(report.columns.begin() + 1, "county");
  for (const rates::AreaRow& row : rows) {
    std::vector<Cell> cells = {row.key.state,
                               std::to_string(row.rates.zips),
                               std::to_string(row.rates.without_rate),
                               row.rates.lowest,
                               row.rates.median,
                               row.rates.highest,
                               std::to_string(row.rates.shared),
                               std::to_string(row.pending),
                               std::to_string(row.due)};
    if (counties) cells.insert(cells.begin() + 1, row.key.place);
    report.rows.push_back(std::move(cells));
  }
  return report;
}

}  // namespace kav::kavrate
