#include "rates/location_table.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"
#include "rates/zip_states.h"
#include "store/table_store.h"

namespace kav::rates {

namespace {

bool has_text(const std::vector<std::string>& texts, std::string_view text) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return compare_text(t, text) == 0; });
}

// The texts here are a record's fields without their trailing blanks, so two that the text
// order takes as equal are of one length and begin with the same letter whatever its case:
// either apart tells most of them apart at once.
void add_once(std::vector<std::string>& texts, std::string_view text) {
  if (text.empty()) return;
  const auto& upper = cp850_upper_table();
  const unsigned char first = upper[static_cast<unsigned char>(text.front())];
  const bool known = std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.size() == text.size() && upper[static_cast<unsigned char>(t.front())] == first &&
           compare_text(t, text) == 0;
  });
  if (!known) texts.emplace_back(text);
}

bool zip_less(const LocationZip& entry, std::string_view zip) {
  return entry.zip < zip;
}

bool ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void each_location_record(store::TableStore& store,
                          const std::function<void(const LocationRecord&)>& take) {
  use_index(store, kLocationTable, "Zip");
  auto record = blank_record<LocationRecord>();
  for (store.seek_at_or_after(kLocationTable, {}); !store.at_end(kLocationTable);
       store.move_next(kLocationTable)) {
    store.retrieve(kLocationTable, record_bytes(record));
    take(record);
  }
}

}  // namespace

bool is_state_code(std::string_view text) {
  return text.size() == 2 && ascii_letter(text[0]) && ascii_letter(text[1]);
}

bool LocationZip::in_state(std::string_view state) const {
  return has_text(states, state);
}

bool LocationZip::in_city(std::string_view city) const {
  return has_text(cities, city);
}

LocationTable::LocationTable(const std::vector<LocationRecord>& records) {
  for (const LocationRecord& record : records) add(record);
  sort();
}

std::vector<LocationRecord> read_location_records(store::TableStore& store) {
  std::vector<LocationRecord> records;
  each_location_record(store, [&](const LocationRecord& record) { records.push_back(record); });
  return records;
}

LocationTable LocationTable::read(store::TableStore& store) {
  // Each record is added as it is read, so the records are never held beside the entries.
  LocationTable table;
  each_location_record(store, [&](const LocationRecord& record) { table.add(record); });
  table.sort();
  return table;
}

void LocationTable::add(const LocationRecord& record) {
  const std::string_view zip = trim_right(text_of(record.zip_code));
  if (zip.empty()) return;
  // Records of one zip code that do not stand together are joined by sort().
  if (zips_.empty() || zips_.back().zip != zip)
    zips_.push_back(
        {std::string(zip), {}, {}, std::string(trim_right(text_of(record.county))), {}});
  add_place(zips_.back(), record);
}

std::vector<std::string> shared_places(const LocationZip& location) {
  std::vector<std::string> places;
  for (const auto& [kind, names] :
       {std::pair{"counties ", &location.counties}, std::pair{"cities ", &location.cities},
        std::pair{"states ", &location.states}}) {
    if (names->size() < 2) continue;
    std::string& place = places.emplace_back(kind);
    for (std::size_t i = 0; i < names->size(); ++i) {
      if (i > 0) place += ", ";
      place += (*names)[i];
    }
  }
  return places;
}

void add_place(LocationZip& entry, const LocationRecord& record) {
  add_once(entry.states, trim_right(text_of(record.state)));
  add_once(entry.cities, trim_right(text_of(record.city)));
  add_once(entry.counties, trim_right(text_of(record.county)));
}

void LocationTable::sort() {
  // Entries of one zip code made apart (records out of order) are joined here.
  std::stable_sort(zips_.begin(), zips_.end(),
                   [](const LocationZip& a, const LocationZip& b) { return a.zip < b.zip; });
  std::vector<LocationZip> joined;
  for (LocationZip& entry : zips_) {
    if (!joined.empty() && joined.back().zip == entry.zip) {
      for (const auto& state : entry.states) add_once(joined.back().states, state);
      for (const auto& city : entry.cities) add_once(joined.back().cities, city);
      for (const auto& county : entry.counties) add_once(joined.back().counties, county);
    } else {
      joined.push_back(std::move(entry));
    }
  }
  zips_ = std::move(joined);
}

const LocationZip* LocationTable::find(std::string_view zip) const {
  const auto at = std::lower_bound(zips_.begin(), zips_.end(), zip, zip_less);
  return at != zips_.end() && at->zip == zip ? &*at : nullptr;
}

std::span<const LocationZip> LocationTable::matching(const ZipPattern& pattern) const {
  const auto first = std::lower_bound(zips_.begin(), zips_.end(), pattern.low, zip_less);
  auto last = first;
  if (pattern.prefix) {
    while (last != zips_.end() && last->zip.starts_with(pattern.low)) ++last;
  } else {
    last = std::upper_bound(
        first, zips_.end(), pattern.high,
        [](std::string_view zip, const LocationZip& entry) { return zip < entry.zip; });
  }
  return {first, last};
}

int LocationTable::zips_in_state(std::string_view state) const {
  return static_cast<int>(std::count_if(zips_.begin(), zips_.end(), [&](const LocationZip& z) {
    return has_state(zip_states(&z, z.zip), state);
  }));
}

}  // namespace kav::rates
