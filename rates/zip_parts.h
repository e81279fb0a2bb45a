// A zip code's rate by its jurisdictions: the parts of the ZIP+4 range that covers the code
// looked up, else of the zip code's 5-digit record, on a day.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/effective_date.h"
#include "rates/store_types.h"
#include "rates/zip_stacks.h"

namespace kav::rates {

enum class PartsSource { Plus4Range, ZipRecord };

// "ZIP+4 range", "5-digit record".
std::string_view source_words(PartsSource source);

struct ZipParts {
  PartsSource source;
  std::vector<RatePart> parts;
};

// The parts for the zip code and, when given, its four-digit extension, in force on the day by
// the rates read once for many lookups; nothing when no boundary of the tax file covers it. The
// county takes `county_name`.
std::optional<ZipParts> zip_parts(store::TableStore& store, int tax_table,
                                  const JurisdictionRates& rates, const std::string& zip5,
                                  const std::string& plus4, Date day, std::string_view county_name);

// The parts of the zip code's first stack in force on the day whose parts add up to the rate,
// else the parts an import kept for it (zip_part_table.h) when they add up to it: its rate's
// parts as the tax table holds it; nothing when none do (the rate was changed since, or the zip
// code has neither).
std::optional<std::vector<RatePart>> parts_of_rate(store::TableStore& store, int tax_table,
                                                   const JurisdictionRates& rates,
                                                   const std::string& zip5, RateUnits rate,
                                                   Date day, std::string_view county_name);

FileDay day_of(Date date);

}  // namespace kav::rates
