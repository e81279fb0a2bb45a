// The parts of zip codes' rates as the vendors' ZIP5 tables and the shops' rows of several
// priorities give them, a plain table of ours in the tax file:
//   TAXzippart (zip, part, kind, name, rate), keyed by zip code and the part's place in its list
// kind "state", "county", "city" or "special"; rate whole units (rate_units.h); name UTF-8, empty
// for a county part named by the location table's county where it is read. Made by the first
// import that keeps parts and written only in the import's unit of work, so it commits with the
// import's batch or not at all. The states' boundaries, where a zip code has them, come first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/rate_part.h"
#include "rates/store_types.h"
#include "rates/zip_part_lists.h"

namespace kav::rates {

bool has_zip_part_table(store::TableStore& store, int tax_table);

// Each zip code's parts (names in code page 850, as an import's rows hold them) in place of the
// ones it had; a zip code given none keeps none.
void replace_zip_parts(store::TableStore& store, int tax_table, const ZipPartLists& lists);

// The zip code's parts, in their order, names in UTF-8 as the states' parts have them, a county
// part without a name named `county_name` (else "county"); nothing when it has none, or the
// file has no such table.
std::optional<std::vector<RatePart>> kept_parts(store::TableStore& store, int tax_table,
                                                const std::string& zip,
                                                std::string_view county_name);

}  // namespace kav::rates
