#include "rates/current_rates.h"

#include "common/fixed_text.h"
#include "common/records.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"

namespace kav::rates {

namespace {

void use_zip_index(store::TableStore& store) {
  if (store.current_index_name(kTaxTable) != "ZipCode")
    store.set_current_index(kTaxTable, "ZipCode");
}

}  // namespace

CurrentRates read_current_rates(store::TableStore& store) {
  use_zip_index(store);
  CurrentRates rates;
  auto tax = blank_record<TaxRecord>();
  for (store.seek_at_or_after(kTaxTable, {}); !store.at_end(kTaxTable);
       store.move_next(kTaxTable)) {
    store.retrieve(kTaxTable, record_bytes(tax));
    const std::string_view zip = trim_right(text_of(tax.zip_code));
    if (!zip.empty()) rates.try_emplace(std::string(zip), trim_right(text_of(tax.tax_num)));
  }
  return rates;
}

void write_rates(store::TableStore& store, const std::vector<RateWrite>& writes) {
  use_zip_index(store);
  auto tax = blank_record<TaxRecord>();
  for (const RateWrite& write : writes) {
    store.seek_equal(kTaxTable, {write.zip});
    bool found = false;
    if (!store.at_end(kTaxTable)) {
      store.retrieve(kTaxTable, record_bytes(tax));
      found = compare_text(text_of(tax.zip_code), write.zip) == 0;
    }
    if (!found) {
      tax = blank_record<TaxRecord>();
      put_text(tax.zip_code, write.zip);
    }
    put_text(tax.tax_num, write.new_rate);
    if (found)
      store.update(kTaxTable, record_bytes(tax));
    else
      store.insert(kTaxTable, record_bytes(tax));
  }
}

}  // namespace kav::rates
