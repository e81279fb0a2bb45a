// The location table searched where it lies, for an import: a zip code by one search of the Zip
// index when the rate table names it, so a vendor's table of single zip codes reads only the
// location records of its own zip codes. A row of a range, a prefix or no zip code at all needs
// every zip code in order, and reads the whole table once, at the first such row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rates/location_table.h"
#include "rates/state_zip_counts.h"
#include "store/file_statement.h"
#include "store/table_store.h"

namespace kav::rates {

class StoreLocations final : public LocationSource {
 public:
  // kLocationTable of the store, which stays open and unchanged while this is used.
  explicit StoreLocations(store::TableStore& store);

  const LocationZip* find(std::string_view zip) const override;
  std::span<const LocationZip> matching(const ZipPattern& pattern) const override;
  std::span<const LocationZip> all() const override;
  // Every state's count is made by one reading of the table's zip codes and states, at the
  // first call or by count_states().
  int zips_in_state(std::string_view state) const override;
  // Makes the counts now: before a plan holds its entries, so that the reading's memory and
  // theirs are not taken at once.
  void count_states() const;
  // By one search that stops at the first such record, on a Zip index on sort keys.
  bool surely_in_state(std::string_view zip, std::string_view state) const override;
  // The first of the zip code's states (LocationZip::states), none when its records name none
  // or it has none: on a Zip index on sort keys by one search that stops at the first record
  // of the zip code that names one.
  std::optional<std::string> first_state(std::string_view zip) const;
  // The shared_places (location_table.h) of each zip code of a list, places[i] of zips[i];
  // none for a zip code the table lacks.
  void shared_places(const std::vector<std::string>& zips,
                     std::vector<std::vector<std::string>>& places) const;
  // first_state of each zip code of a list, states[i] of zips[i], by one search for the list.
  void first_states(const std::vector<std::string>& zips,
                    std::vector<std::optional<std::string>>& states) const;

 private:
  const LocationTable& whole() const;
  bool on_sort_keys() const;

  store::TableStore& store_;
  mutable LocationZip found_;
  mutable bool has_found_ = false;
  mutable std::string records_;
  mutable std::optional<LocationTable> whole_;
  mutable std::optional<StateCounts> state_counts_;
  mutable std::optional<bool> on_sort_keys_;
  mutable std::optional<store::FileStatement> in_state_;
  mutable std::optional<store::FileStatement> first_state_;
  mutable std::optional<store::FileStatement> records_of_;
  mutable std::string converted_;
};

}  // namespace kav::rates
