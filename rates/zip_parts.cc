/*
 * Finds the boundary or kept list that accounts for a zip code's rate on a day. zip_parts goes by
 * the most exact boundary and reports which sort it used; parts_of_rate starts from a known rate
 * and takes the first candidate that adds up to it exactly.
 */
#include "rates/zip_parts.h"

#include "rates/jurisdiction_tables.h"
#include "rates/zip_part_table.h"

namespace kav::rates {

std::string_view source_words(PartsSource source) {
  return source == PartsSource::Plus4Range ? "ZIP+4 range" : "5-digit record";
}

FileDay day_of(Date date) {
  return file_day(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
}

std::optional<ZipParts> zip_parts(store::TableStore& store, int tax_table,
                                  const JurisdictionRates& rates, const std::string& zip5,
                                  const std::string& plus4, Date day,
                                  std::string_view county_name) {
  const FileDay on = day_of(day);
  std::optional<BoundaryRecord> boundary;
  PartsSource source = PartsSource::Plus4Range;
  // The range is looked up by nine digits without a dash, 12345 and 6789 as 123456789; when none
  // covers them, the 5-digit record is tried.
  if (!plus4.empty()) boundary = covering_range(store, tax_table, zip5 + plus4, on);
  if (!boundary) {
    source = PartsSource::ZipRecord;
    boundary = zip_record(store, tax_table, zip5, on);
  }
  if (!boundary) return std::nullopt;
  return ZipParts{source, boundary_parts(*boundary, rates, on, county_name)};
}

std::optional<std::vector<RatePart>> parts_of_rate(store::TableStore& store, int tax_table,
                                                   const JurisdictionRates& rates,
                                                   const std::string& zip5, RateUnits rate,
                                                   Date day, std::string_view county_name) {
  const FileDay on = day_of(day);
  // Sums are compared in whole units, with no rounding to allow for; a boundary with another sum
  // is passed over, however near.
  for (const BoundaryRecord& boundary : zip_boundaries(store, tax_table, zip5, on)) {
    std::vector<RatePart> parts = boundary_parts(boundary, rates, on, county_name);
    if (parts_sum(parts) == rate) return parts;
  }
  auto kept = kept_parts(store, tax_table, zip5, county_name);
  if (kept && parts_sum(*kept) == rate) return kept;
  return std::nullopt;
}

}  // namespace kav::rates
