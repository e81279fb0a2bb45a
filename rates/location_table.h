// The zip codes of the location table with their states, cities and first county, in zip code
// order, for expanding a rate table's ranges and wildcards and for the columns of an export.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "rates/layer.h"
#include "rates/zip_patterns.h"
#include "store/table_store.h"

namespace kav::rates {

// Two ASCII letters, in either case: the form of a state code.
bool is_state_code(std::string_view text);

// Texts are code page 850 without trailing blanks, each state and city once, in the order of
// the zip code's location records.
struct LocationZip {
  std::string zip;
  std::vector<std::string> states;
  std::vector<std::string> cities;
  std::string county;                 // the first record's, which an export writes
  std::vector<std::string> counties;  // every one

  bool in_state(std::string_view state) const;
  bool in_city(std::string_view city) const;
};

// Every record of kLocationTable in zip code order, along its Zip index (fastest within a unit
// of work).
std::vector<LocationRecord> read_location_records(store::TableStore& store);

class LocationTable {
 public:
  explicit LocationTable(const std::vector<LocationRecord>& records);
  // Every record of kLocationTable, as read_location_records reads them.
  static LocationTable read(store::TableStore& store);

  // The zip code's entry; null when the table lacks it.
  const LocationZip* find(std::string_view zip) const;
  // The zip codes the pattern covers, in order.
  std::span<const LocationZip> matching(const ZipPattern& pattern) const;
  std::span<const LocationZip> all() const { return zips_; }
  // How many zip codes stand in the state (zip_states.h).
  int zips_in_state(std::string_view state) const;

 private:
  void add(const LocationRecord& record);
  void sort();

  std::vector<LocationZip> zips_;
};

}  // namespace kav::rates
