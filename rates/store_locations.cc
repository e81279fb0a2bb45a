#include "rates/store_locations.h"

#include <algorithm>
#include <cstring>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"
#include "store/file_statement.h"
#include "store/sort_key.h"
#include "store/stored_field.h"

namespace kav::rates {

bool StoreLocations::surely_in_state(std::string_view zip, std::string_view state) const {
  // Longer texts than the record's fields are for find() to cut as the record does.
  if (zip.size() > sizeof(LocationRecord::zip_code) || state.size() > sizeof(LocationRecord::state))
    return false;
  if (!on_sort_keys()) return false;
  if (!in_state_) {
    // The zip code's bytes as the table held whole tells them apart; the state in the text
    // order, as has_state compares it.
    constexpr store::FixedSql kInState =
        "SELECT 1 FROM KAVinfo WHERE kavkey(ZipCode) = ?1 AND rtrim(ZipCode, ' ') = ?2 AND "
        "kavkey(State) = ?3 LIMIT 1";
    in_state_.emplace(store_, kLocationTable, kInState);
  }
  in_state_->bind(1, store::sort_key_of_cp850(zip));
  in_state_->bind(2, cp850_as_utf8(zip, converted_));
  in_state_->bind(3, store::sort_key_of_cp850(state));
  const bool found = in_state_->next_row();
  // No statement stays open on the file between rows.
  in_state_->reset();
  return found;
}

StoreLocations::StoreLocations(store::TableStore& store) : store_(store) {
  // The location file is searched here a zip code at a time, from one end to the other at
  // most once: the few pages of the index's upper levels are what a later search meets again.
  // 500 KB holds them; 2 MB held 1.5 MB more at the import's peak for no less CPU, and 200 KB
  // was no smaller (docs/performance.md).
  store::FileStatement(store, kLocationTable, "PRAGMA cache_size=-500").next_row();
}

bool StoreLocations::on_sort_keys() const {
  if (!on_sort_keys_) on_sort_keys_ = on_zip_sort_keys(store_, kLocationTable, "Zip");
  return *on_sort_keys_;
}

std::optional<std::string> StoreLocations::first_state(std::string_view zip) const {
  if (zip.size() > sizeof(LocationRecord::zip_code) || !on_sort_keys()) {
    const LocationZip* location = find(zip);
    if (!location || location->states.empty()) return std::nullopt;
    return location->states.front();
  }
  if (!first_state_) {
    // Equal keys in row id order, as find() reads them; the fields told apart as find() does,
    // here rather than by functions of the statement, so that the first record that fits ends
    // the search.
    constexpr store::FixedSql kFirstState =
        "SELECT ZipCode, State FROM KAVinfo WHERE kavkey(ZipCode) = ?1 ORDER BY rowid";
    first_state_.emplace(store_, kLocationTable, kFirstState);
  }
  first_state_->bind(1, store::sort_key_of_cp850(zip));
  std::optional<std::string> state;
  LocationRecord record;
  try {
    while (!state && first_state_->next_row()) {
      store::put_stored_field(record.zip_code, sizeof record.zip_code, first_state_->text_view(0));
      if (trim_right(text_of(record.zip_code)) != zip) continue;
      store::put_stored_field(record.state, sizeof record.state, first_state_->text_view(1));
      if (const auto text = trim_right(text_of(record.state)); !text.empty())
        state = std::string(text);
    }
  } catch (...) {
    first_state_->reset();
    throw;
  }
  // No statement stays open on the file between searches.
  first_state_->reset();
  return state;
}

void StoreLocations::first_states(const std::vector<std::string>& zips,
                                  std::vector<std::optional<std::string>>& states) const {
  states.assign(zips.size(), std::nullopt);
  const bool all_fit = std::all_of(zips.begin(), zips.end(), [](const std::string& zip) {
    return zip.size() <= sizeof(LocationRecord::zip_code);
  });
  if (!all_fit || !on_sort_keys()) {
    for (std::size_t i = 0; i < zips.size(); ++i) states[i] = first_state(zips[i]);
    return;
  }
  std::vector<std::string> keys;
  keys.reserve(zips.size());
  for (const std::string& zip : zips) keys.push_back(store::sort_key_of_cp850(zip));
  // The first record of each key, read by its row id from the index alone. It is the zip
  // code's first when it names a state and holds the zip code's own bytes; the few that do not
  // (another case of letters, no state) are searched after.
  std::vector<std::size_t> again;
  {
    store::FileStatement search(
        store_, kLocationTable,
        "SELECT w.rowid, k.ZipCode, k.State FROM kavlist(?1) AS w JOIN KAVinfo AS k ON "
        "k.rowid = (SELECT rowid FROM KAVinfo WHERE kavkey(ZipCode) = w.value ORDER BY rowid "
        "LIMIT 1)");
    search.bind_list(1, keys);
    LocationRecord record;
    while (search.next_row()) {
      const auto at = static_cast<std::size_t>(search.integer(0));
      if (at >= states.size()) continue;
      store::put_stored_field(record.zip_code, sizeof record.zip_code, search.text_view(1));
      store::put_stored_field(record.state, sizeof record.state, search.text_view(2));
      const std::string_view state = trim_right(text_of(record.state));
      if (trim_right(text_of(record.zip_code)) != zips[at] || state.empty())
        again.push_back(at);
      else
        states[at] = std::string(state);
    }
  }
  for (const std::size_t at : again) states[at] = first_state(zips[at]);
}

void StoreLocations::shared_places(const std::vector<std::string>& zips,
                                   std::vector<std::vector<std::string>>& places) const {
  places.clear();
  for (const std::string& zip : zips) {
    const LocationZip* location = find(zip);
    places.push_back(location ? rates::shared_places(*location) : std::vector<std::string>());
  }
}

const LocationZip* StoreLocations::find(std::string_view zip) const {
  if (has_found_ && found_.zip == zip) return &found_;
  has_found_ = false;
  found_ = {std::string(zip), {}, {}, {}, {}};
  bool any = false;
  auto record = blank_record<LocationRecord>();
  const auto take = [&] {
    // The index's search folds letters' case; the table held whole tells zip codes apart by
    // their bytes.
    if (trim_right(text_of(record.zip_code)) != zip) return;
    if (!any) found_.county = std::string(trim_right(text_of(record.county)));
    any = true;
    add_place(found_, record);
  };
  if (zip.size() <= sizeof record.zip_code && on_sort_keys()) {
    // The fields a zip code's entry holds, by a statement prepared once: an import searches
    // every zip code it writes, and the store's reading of whole records through its cursor
    // cost most of the import.
    if (!records_of_) {
      constexpr store::FixedSql kRecords =
          "SELECT ZipCode, State, City, County FROM KAVinfo WHERE kavkey(ZipCode) = ?1 "
          "ORDER BY rowid";
      records_of_.emplace(store_, kLocationTable, kRecords);
    }
    records_of_->bind(1, store::sort_key_of_cp850(zip));
    try {
      while (records_of_->next_row()) {
        store::put_stored_field(record.zip_code, sizeof record.zip_code, records_of_->text_view(0));
        store::put_stored_field(record.state, sizeof record.state, records_of_->text_view(1));
        store::put_stored_field(record.city, sizeof record.city, records_of_->text_view(2));
        store::put_stored_field(record.county, sizeof record.county, records_of_->text_view(3));
        take();
      }
    } catch (...) {
      records_of_->reset();
      throw;
    }
    // No statement stays open on the file between searches.
    records_of_->reset();
  } else {
    records_.clear();
    use_index(store_, kLocationTable, "Zip");
    store_.read_key(kLocationTable, {std::string(zip)}, records_);
    for (std::size_t at = 0; at + sizeof record <= records_.size(); at += sizeof record) {
      std::memcpy(record_bytes(record).data(), records_.data() + at, sizeof record);
      take();
    }
  }
  if (!any) return nullptr;
  has_found_ = true;
  return &found_;
}

const LocationTable& StoreLocations::whole() const {
  if (!whole_) whole_.emplace(LocationTable::read(store_));
  return *whole_;
}

std::span<const LocationZip> StoreLocations::matching(const ZipPattern& pattern) const {
  return whole().matching(pattern);
}

std::span<const LocationZip> StoreLocations::all() const {
  return whole().all();
}

void StoreLocations::count_states() const {
  if (state_counts_) return;
  state_counts_ = count_state_zips(store_);
  // The count read every page of the table once; the searches after it meet few of them again,
  // and the plan's entries take the memory the pages free.
  store::FileStatement(store_, kLocationTable, "PRAGMA shrink_memory").next_row();
}

int StoreLocations::zips_in_state(std::string_view state) const {
  count_states();
  for (const auto& [name, count] : *state_counts_)
    if (compare_text(name, state) == 0) return count;
  return 0;
}

}  // namespace kav::rates
