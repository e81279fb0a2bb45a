// The zip codes of the location table with their states, cities and first county, in zip code
// order, for expanding a rate table's ranges and wildcards and for the columns of an export.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "rates/store_types.h"
#include "rates/zip_patterns.h"

namespace kav::rates {

// Two ASCII letters, in either case: the form of a state code.
bool is_state_code(std::string_view text);

// Texts are code page 850 without trailing blanks, each state, city and county once, in the
// order of the zip code's location records.
struct LocationZip {
  std::string zip;
  std::vector<std::string> states;
  std::vector<std::string> cities;
  std::string county;                 // the first record's, which an export writes
  std::vector<std::string> counties;  // every one

  bool in_state(std::string_view state) const;
  bool in_city(std::string_view city) const;
};

// For each kind of place the zip code lies in more than one of, those places ("counties
// ADJUNTAS, PONCE"), counties first, then cities, then states: one tax record is the rate of
// every one of them.
std::vector<std::string> shared_places(const LocationZip& location);

// Every record of kLocationTable in zip code order, along its Zip index (fastest within a unit
// of work).
std::vector<LocationRecord> read_location_records(store::TableStore& store);

// Adds the record's state, city and county to its zip code's entry, each once.
void add_place(LocationZip& entry, const LocationRecord& record);

// Where a rate table's zip codes are looked up: a table held whole (LocationTable), or one
// searched zip code by zip code (StoreLocations).
class LocationSource {
 public:
  virtual ~LocationSource() = default;
  // The zip code's entry, valid until the next call; null when the table lacks it.
  virtual const LocationZip* find(std::string_view zip) const = 0;
  // The zip codes the pattern covers, in order.
  virtual std::span<const LocationZip> matching(const ZipPattern& pattern) const = 0;
  virtual std::span<const LocationZip> all() const = 0;
  // How many zip codes stand in the state (zip_states.h).
  virtual int zips_in_state(std::string_view state) const = 0;
  // True when the zip code surely has a record of the state, told without making its entry;
  // false says nothing, and find() tells.
  virtual bool surely_in_state(std::string_view, std::string_view) const { return false; }
};

class LocationTable final : public LocationSource {
 public:
  explicit LocationTable(const std::vector<LocationRecord>& records);
  // Every record of kLocationTable, along its Zip index, each added as it is read.
  static LocationTable read(store::TableStore& store);

  const LocationZip* find(std::string_view zip) const override;
  std::span<const LocationZip> matching(const ZipPattern& pattern) const override;
  std::span<const LocationZip> all() const override { return zips_; }
  // Counts over every zip code at each call.
  int zips_in_state(std::string_view state) const override;

 private:
  LocationTable() = default;
  void add(const LocationRecord& record);
  void sort();

  std::vector<LocationZip> zips_;
};

}  // namespace kav::rates
