#include "kavrate/zip_records.h"

#include "common/fixed_text.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"

namespace kav::rate {

namespace {

std::vector<LocationRecord> locations_of(store::TableStore& store, const std::string& zip) {
  std::vector<LocationRecord> locations;
  rates::use_index(store, rates::kLocationTable, "Zip");
  auto location = blank_record<LocationRecord>();
  for (store.seek_equal(rates::kLocationTable, {zip}); !store.at_end(rates::kLocationTable);
       store.move_next(rates::kLocationTable)) {
    store.retrieve(rates::kLocationTable, record_bytes(location));
    if (store::TableStore::compare_text(text_of(location.zip_code), zip) != 0) break;
    locations.push_back(location);
  }
  return locations;
}

}  // namespace

ZipRecords find_zip_records(store::TableStore& store, const std::vector<std::string>& forms) {
  ZipRecords found;
  for (const auto& form : forms) {
    found.locations = locations_of(store, form);
    if (!found.locations.empty()) break;
  }
  auto tax = blank_record<TaxRecord>();
  for (const auto& form : forms) {
    if (rates::find_tax_record(store, form, tax)) {
      found.tax = tax;
      found.tax_zip = form;
      break;
    }
  }
  return found;
}

}  // namespace kav::rate
