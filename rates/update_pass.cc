#include "rates/update_pass.h"

#include <set>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/number_value.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"
#include "rates/target_match.h"

namespace kav::rates {

namespace {

struct TextLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return compare_text(a, b) < 0;
  }
};

bool by_county(TargetKind kind) {
  return kind == TargetKind::CountyInState || kind == TargetKind::CountyAtRate;
}

// Makes the index current unless the store already reports exactly that name.
void use_index(store::TableStore& store, int table, const std::string& name) {
  if (store.current_index_name(table) != name) store.set_current_index(table, name);
}

// Leaves the zip code's tax record in the buffer and the tax table on it; without one, a record
// whose fields but ZipCode are blank.
bool find_tax_record(store::TableStore& store, const LocationRecord& location, TaxRecord& tax) {
  use_index(store, kTaxTable, "ZipCode");
  const std::string zip(text_of(location.zip_code));
  store.seek_equal(kTaxTable, {zip});
  if (!store.at_end(kTaxTable)) {
    store.retrieve(kTaxTable, record_bytes(tax));
    if (compare_text(text_of(tax.zip_code), zip) == 0) return true;
  }
  tax = blank_record<TaxRecord>();
  return false;
}

}  // namespace

int update_pass(store::TableStore& store, const RateTarget& target, const RateChange& change,
                PassProgress& progress) {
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
  auto location = blank_record<LocationRecord>();
  auto tax = blank_record<TaxRecord>();
  for (; !store.at_end(kLocationTable); store.move_next(kLocationTable)) {
    progress.safe_point();
    store.retrieve(kLocationTable, record_bytes(location));
    if (!in_target(location, target)) break;
    std::string zip(text_of(location.zip_code));
    const auto slot = written.lower_bound(zip);
    if (slot != written.end() && compare_text(*slot, zip) == 0) continue;

    const bool at_rate = target.kind == TargetKind::CountyAtRate;
    if (!at_rate) progress.counted(++count);
    const bool found = find_tax_record(store, location, tax);
    const float old_rate = stored_rate(tax);
    if (at_rate) {
      if (old_rate != target.existing_rate) continue;
      progress.counted(++count);
    }

    put_text(tax.zip_code, zip);
    store_rate(tax, apply_change(old_rate, magnitude, change.op));
    if (found) {
      store.update(kTaxTable, record_bytes(tax));
    } else {
      store.insert(kTaxTable, record_bytes(tax));
    }
    written.emplace_hint(slot, std::move(zip));
  }
  store.commit_work();
  return count;
}

}  // namespace kav::rates
