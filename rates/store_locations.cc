#include "rates/store_locations.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/ascii.h"
#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"
#include "rates/zip_states.h"
#include "store/file_statement.h"
#include "store/sort_key.h"
#include "store/stored_field.h"

namespace kav::rates {

namespace {

using StateCounts = std::vector<std::pair<std::string, int>>;

// The states met so far, each once in the text order's sense, numbered; a state field's bytes
// (at most two) are looked up among them only the first time they are met.
class StateNumbers {
 public:
  char16_t number_of(std::string_view state) {
    const std::size_t raw = raw_of(state);
    if (by_raw_[raw] < 0) by_raw_[raw] = number_by_name(state);
    return static_cast<char16_t>(by_raw_[raw]);
  }
  char16_t number_by_name(std::string_view state) {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (compare_text(names_[i], state) == 0) return static_cast<char16_t>(i);
    names_.emplace_back(state);
    return static_cast<char16_t>(names_.size() - 1);
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  static std::size_t raw_of(std::string_view state) {
    const auto byte = [&](std::size_t i) {
      return i < state.size() ? static_cast<std::size_t>(static_cast<unsigned char>(state[i])) : 0;
    };
    return byte(0) << 8 | byte(1);
  }

  std::vector<int> by_raw_ = std::vector<int>(1 << 16, -1);
  std::vector<std::string> names_;
};

// The numbers of each zip code's states. Zip codes of five digits, nearly all of them, have a
// place by their number rather than a hashed one: a table of a million records meets each
// zip code many times.
class ZipStates {
 public:
  std::u16string& of(std::string_view zip) {
    if (const int number = five_digits(zip); number >= 0) {
      const auto at = static_cast<std::size_t>(number);
      seen_[at] = true;
      return five_digit_[at];
    }
    return other_[std::string(zip)];
  }
  // Calls `each` with every zip code met and its states' numbers.
  template <typename Each>
  void for_each(Each each) {
    char zip[6] = {};
    for (std::size_t at = 0; at < seen_.size(); ++at) {
      if (!seen_[at]) continue;
      for (std::size_t i = 0, rest = at; i < 5; ++i, rest /= 10)
        zip[4 - i] = static_cast<char>('0' + rest % 10);
      each(std::string_view(zip, 5), five_digit_[at]);
    }
    for (auto& [text, states] : other_) each(std::string_view(text), states);
  }

 private:
  static constexpr std::size_t kFiveDigits = 100000;
  static int five_digits(std::string_view zip) {
    if (zip.size() != 5) return -1;
    int number = 0;
    for (const char c : zip) {
      if (c < '0' || c > '9') return -1;
      number = number * 10 + (c - '0');
    }
    return number;
  }

  std::vector<bool> seen_ = std::vector<bool>(kFiveDigits, false);
  std::vector<std::u16string> five_digit_ = std::vector<std::u16string>(kFiveDigits);
  std::unordered_map<std::string, std::u16string> other_;
};

void add_number(std::u16string& numbers, char16_t number) {
  if (numbers.find(number) == std::u16string::npos) numbers.push_back(number);
}

// One reading of every record's zip code and state in the table's own order, then each zip
// code counted once for each of its states (those of its prefix when its records name none), as
// LocationTable::zips_in_state counts them.
StateCounts count_state_zips(store::TableStore& store) {
  StateNumbers numbers;
  ZipStates states_of_zip;
  store::FileStatement scan(store, kLocationTable, "SELECT ZipCode, State FROM KAVinfo");
  std::string zip_buffer, state_buffer;
  // A field as the record holds it: code page 850, cut to the field's width, without trailing
  // blanks; an ASCII text is its own code page 850 form.
  const auto field = [&](int column, std::size_t width, std::string& buffer) {
    std::string_view text = scan.text_view(column);
    if (!is_ascii(text)) {
      buffer = utf8_to_cp850(text);
      text = buffer;
    }
    return trim_right(text.substr(0, std::min(width, text.size())));
  };
  while (scan.next_row()) {
    const std::string_view zip = field(0, sizeof(LocationRecord::zip_code), zip_buffer);
    if (zip.empty()) continue;
    const std::string_view state = field(1, sizeof(LocationRecord::state), state_buffer);
    std::u16string& states = states_of_zip.of(zip);
    if (!state.empty()) add_number(states, numbers.number_of(state));
  }
  std::vector<int> counts;
  states_of_zip.for_each([&](std::string_view zip, std::u16string& states) {
    if (states.empty())
      for (const std::string& state : prefix_states(zip))
        add_number(states, numbers.number_by_name(state));
    for (const char16_t number : states) {
      if (counts.size() <= number) counts.resize(number + 1u, 0);
      ++counts[number];
    }
  });
  StateCounts result;
  for (std::size_t i = 0; i < counts.size(); ++i)
    result.emplace_back(numbers.names()[i], counts[i]);
  return result;
}

bool zip_index_on_sort_keys(store::TableStore& store) {
  store::FileStatement query(store, kLocationTable,
                             "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND "
                             "name = 'KAVinfo.Zip' COLLATE NOCASE AND "
                             "sql LIKE '%(kavkey(\"ZipCode\"))'");
  return query.next_row() && query.integer(0) == 1;
}

}  // namespace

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
  store::FileStatement(store, kLocationTable, "PRAGMA cache_size=-2000").next_row();
}

bool StoreLocations::on_sort_keys() const {
  if (!on_sort_keys_) on_sort_keys_ = zip_index_on_sort_keys(store_);
  return *on_sort_keys_;
}

std::optional<std::string> StoreLocations::first_state(std::string_view zip) const {
  if (zip.size() > sizeof(LocationRecord::zip_code) || !on_sort_keys()) {
    const LocationZip* location = find(zip);
    if (!location || location->states.empty()) return std::nullopt;
    return location->states.front();
  }
  if (!first_state_) {
    // The fields as the record cuts them; equal keys in row id order, as find() reads them.
    constexpr store::FixedSql kFirstState =
        "SELECT State FROM KAVinfo WHERE kavkey(ZipCode) = ?1 AND "
        "rtrim(substr(ZipCode, 1, 10), ' ') = ?2 AND rtrim(substr(State, 1, 2), ' ') != '' "
        "ORDER BY rowid LIMIT 1";
    first_state_.emplace(store_, kLocationTable, kFirstState);
  }
  first_state_->bind(1, store::sort_key_of_cp850(zip));
  first_state_->bind(2, cp850_as_utf8(zip, converted_));
  std::optional<std::string> state;
  if (first_state_->next_row()) {
    LocationRecord record;
    store::put_stored_field(record.state, sizeof record.state, first_state_->text_view(0));
    state = std::string(trim_right(text_of(record.state)));
  }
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
  std::vector<std::string> list;
  list.reserve(zips.size());
  for (const std::string& zip : zips) list.push_back(cp850_to_utf8(zip));
  // first_state's search for each zip code of the list, in one statement.
  store::FileStatement search(
      store_, kLocationTable,
      "SELECT w.rowid, (SELECT State FROM KAVinfo WHERE kavkey(ZipCode) = kavkey(w.value) AND "
      "rtrim(substr(ZipCode, 1, 10), ' ') = w.value AND rtrim(substr(State, 1, 2), ' ') != '' "
      "ORDER BY rowid LIMIT 1) FROM kavlist(?1) AS w");
  search.bind_list(1, list);
  LocationRecord record;
  while (search.next_row()) {
    const auto at = static_cast<std::size_t>(search.integer(0));
    if (at >= states.size() || search.is_null(1)) continue;
    store::put_stored_field(record.state, sizeof record.state, search.text_view(1));
    states[at] = std::string(trim_right(text_of(record.state)));
  }
}

const LocationZip* StoreLocations::find(std::string_view zip) const {
  if (has_found_ && found_.zip == zip) return &found_;
  has_found_ = false;
  records_.clear();
  use_index(store_, kLocationTable, "Zip");
  store_.read_key(kLocationTable, {std::string(zip)}, records_);
  auto record = blank_record<LocationRecord>();
  found_ = {std::string(zip), {}, {}, {}};
  bool any = false;
  for (std::size_t at = 0; at + sizeof record <= records_.size(); at += sizeof record) {
    std::memcpy(record_bytes(record).data(), records_.data() + at, sizeof record);
    // The index's search folds letters' case; the table held whole tells zip codes apart by
    // their bytes.
    if (trim_right(text_of(record.zip_code)) != zip) continue;
    if (!any) found_.county = std::string(trim_right(text_of(record.county)));
    any = true;
    add_place(found_, record);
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
  if (!state_counts_) state_counts_ = count_state_zips(store_);
}

int StoreLocations::zips_in_state(std::string_view state) const {
  count_states();
  for (const auto& [name, count] : *state_counts_)
    if (compare_text(name, state) == 0) return count;
  return 0;
}

}  // namespace kav::rates
