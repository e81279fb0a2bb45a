// The rates the tax table holds now, and writing the new ones: the tax record a zip code's rate
// is read from and written to is its first along the ZipCode index, as in the update pass.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rates/store_types.h"

namespace kav::rates {

// Zip code (without trailing blanks) to its rate text (the same).
using CurrentRates = std::unordered_map<std::string, std::string>;

// Every zip code of kTaxTable with its rate text (fastest within a unit of work).
CurrentRates read_current_rates(store::TableStore& store);

// The rate text of each zip code of a list, none where it has no tax record: rates[i] of zips[i].
using RatesOf = std::function<void(const std::vector<std::string>& zips,
                                   std::vector<std::optional<std::string>>& rates)>;

// The rates of kTaxTable's records that write_rate would write, found by one search of the
// ZipCode index for the whole list.
void read_rates_of(store::TableStore& store, const std::vector<std::string>& zips,
                   std::vector<std::optional<std::string>>& rates);

// A rate to write: old_rate is the rate text before, none when the zip code has no tax record.
struct RateWrite {
  std::string zip;
  std::optional<std::string> old_rate;
  std::string new_rate;
};

// Updates the zip code's tax record, or inserts one with only ZipCode and TaxNum.
void write_rate(store::TableStore& store, const RateWrite& write);

}  // namespace kav::rates
