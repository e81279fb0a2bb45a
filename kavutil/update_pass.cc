#include "kavutil/update_pass.h"

#include <set>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/number_value.h"
#include "common/pictures.h"
#include "common/text_order.h"
#include "kavutil/rate_entry.h"

namespace kavutil {

namespace {

struct TextLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return kav::compare_text(a, b) < 0;
  }
};

bool by_county(TargetKind kind) {
  return kind == TargetKind::CountyInState || kind == TargetKind::CountyAtRate;
}

// Whether a location record still belongs to the target: each field as a whole against the
// whole reply, so a reply longer than its field never matches.
bool in_target(const kav::LocationRecord& location, const RateTarget& target) {
  if (kav::compare_text(kav::text_of(location.state), target.state) != 0) return false;
  switch (target.kind) {
    case TargetKind::WholeState:
      return true;
    case TargetKind::CityInState:
      return kav::compare_text(kav::text_of(location.city), target.place) == 0;
    case TargetKind::CountyInState:
    case TargetKind::CountyAtRate:
      break;
  }
  return kav::compare_text(kav::text_of(location.county), target.place) == 0;
}

// Makes the index current unless the store already reports exactly that name.
void use_index(kav::TableStore& store, int table, const std::string& name) {
  if (store.current_index_name(table) != name) store.set_current_index(table, name);
}

// Leaves the zip code's tax record in the buffer and the tax table on it; without one, a record
// whose fields but ZipCode are blank.
bool find_tax_record(kav::TableStore& store, const kav::LocationRecord& location,
                     kav::TaxRecord& tax) {
  use_index(store, kTaxTable, "ZipCode");
  const std::string zip(kav::text_of(location.zip_code));
  store.seek_equal(kTaxTable, {zip});
  if (!store.at_end(kTaxTable)) {
    store.retrieve(kTaxTable, kav::record_bytes(tax));
    if (kav::compare_text(kav::text_of(tax.zip_code), zip) == 0) return true;
  }
  tax = kav::blank_record<kav::TaxRecord>();
  return false;
}

void show_count(kav::Console& console, int count) {
  console.move_to(15, 5);
  console.print("Updated:  ");
  console.print_line(kav::number_form(count));
}

}  // namespace

float stored_rate(const kav::TaxRecord& tax) {
  return kav::to_single(kav::numeric_value(kav::text_of(tax.tax_num)));
}

void store_rate(kav::TaxRecord& tax, float rate) {
  kav::put_text(tax.tax_num, kav::rate_text(rate));
}

int update_pass(ProgramState& state, const RateTarget& target, const RateChange& change) {
  kav::TableStore& store = state.store;
  // Read before anything is written, so a magnitude out of range changes nothing.
  const float magnitude = change_magnitude(change);
  std::vector<std::string> keys;
  if (by_county(target.kind)) {
    use_index(store, kLocationTable, "County");
    keys = {target.place, target.state};
  } else {
    use_index(store, kLocationTable, "State");
    keys = {target.state};
    if (target.kind == TargetKind::CityInState) keys.push_back(target.place);
  }

  store.begin_work();
  store.seek_at_or_after(kLocationTable, keys);
  int count = 0;
  // A zip code standing in several location records of the target changes only once, so an
  // increase is not applied twice to one tax record.
  std::set<std::string, TextLess> written;
  auto location = kav::blank_record<kav::LocationRecord>();
  auto tax = kav::blank_record<kav::TaxRecord>();
  for (; !store.at_end(kLocationTable); store.move_next(kLocationTable)) {
    state.console.check_break();
    store.retrieve(kLocationTable, kav::record_bytes(location));
    if (!in_target(location, target)) break;
    std::string zip(kav::text_of(location.zip_code));
    const auto slot = written.lower_bound(zip);
    if (slot != written.end() && kav::compare_text(*slot, zip) == 0) continue;

    const bool at_rate = target.kind == TargetKind::CountyAtRate;
    if (!at_rate) show_count(state.console, ++count);
    const bool found = find_tax_record(store, location, tax);
    const float old_rate = stored_rate(tax);
    if (at_rate) {
      if (old_rate != target.existing_rate) continue;
      show_count(state.console, ++count);
    }

    kav::put_text(tax.zip_code, zip);
    store_rate(tax, apply_change(old_rate, magnitude, change.op));
    if (found) {
      store.update(kTaxTable, kav::record_bytes(tax));
    } else {
      store.insert(kTaxTable, kav::record_bytes(tax));
    }
    written.emplace_hint(slot, std::move(zip));
  }
  store.commit_work();
  return count;
}

}  // namespace kavutil
