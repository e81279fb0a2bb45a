#include "rates/parts_ahead.h"

#include "rates/jurisdiction_tables.h"
#include "rates/zip_parts.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

Date date_of(FileDay day) {
  return Date{std::chrono::year(day / 10000),
              std::chrono::month(static_cast<unsigned>(day / 100 % 100)),
              std::chrono::day(static_cast<unsigned>(day % 100))};
}

FileDay day_after(FileDay day) {
  return day_of(Date(std::chrono::sys_days(date_of(day)) + std::chrono::days(1)));
}

void add_dated(FileDay begins, FileDay ends, FileDay after, std::set<FileDay>& days) {
  if (begins > after) days.insert(begins);
  if (ends >= after && ends < kOpenEnd) days.insert(day_after(ends));
}

}  // namespace

void add_rate_days(store::TableStore& store, int tax_table, const std::vector<int>& states,
                   FileDay after, std::set<FileDay>& days) {
  store::FileStatement query(store, tax_table,
                             "SELECT begins, ends FROM TAXjurisdiction WHERE state = ?1 AND "
                             "(begins > ?2 OR (ends >= ?2 AND ends < 99991231))");
  for (const int state : states) {
    query.bind(1, static_cast<std::int64_t>(state));
    query.bind(2, static_cast<std::int64_t>(after));
    while (query.next_row())
      add_dated(static_cast<FileDay>(query.integer(0)), static_cast<FileDay>(query.integer(1)),
                after, days);
    query.reset();
  }
}

void add_boundary_days(const BoundaryRecord& boundary, FileDay after, std::set<FileDay>& days) {
  add_dated(boundary.begins, boundary.ends, after, days);
}

DaysAhead parts_ahead(store::TableStore& store, int tax_table, const LocationTable& locations,
                      const std::vector<int>& states, Zip5Policy policy,
                      const std::set<FileDay>& days,
                      std::unordered_map<std::string, RateUnits> rate_before) {
  DaysAhead ahead;
  const JurisdictionRates rates = JurisdictionRates::read(store, tax_table);
  // Each day's rates are compared with the day before's, starting from today's, so a rate that
  // comes back on a later day is a change of that day too.
  for (const FileDay day : days) {
    if (ahead.days.size() == kMostDaysAhead) {
      ahead.more = true;
      break;
    }
    ZipStacks stacks(locations);
    for (const int state : states) {
      each_state_boundary(store, tax_table, state, [&](const BoundaryRecord& boundary) {
        if (boundary.begins <= day && day <= boundary.ends)
          stacks.add(boundary, parts_sum(boundary_parts(boundary, rates, day)), 0);
      });
    }
    PartsAhead changing{date_of(day)};
    for (ZipStacks::ZipRate& zip : stacks.rates(policy)) {
      const auto before = rate_before.find(zip.zip);
      if (before != rate_before.end() && before->second == zip.rate) continue;
      rate_before[zip.zip] = zip.rate;
      changing.changes.push_back(std::move(zip));
    }
    if (!changing.changes.empty()) ahead.days.push_back(std::move(changing));
  }
  return ahead;
}

}  // namespace kav::rates
