#include "rates/current_rates.h"

#include "common/fixed_text.h"
#include "common/records.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"

namespace kav::rates {

CurrentRates read_current_rates(store::TableStore& store) {
  use_index(store, kTaxTable, "ZipCode");
  CurrentRates rates;
  auto tax = blank_record<TaxRecord>();
  for (store.seek_at_or_after(kTaxTable, {}); !store.at_end(kTaxTable);
       store.move_next(kTaxTable)) {
    store.retrieve(kTaxTable, record_bytes(tax));
    const std::string_view zip = trim_right(text_of(tax.zip_code));
    if (!zip.empty()) rates.try_emplace(std::string(zip), rate_text_of(tax));
  }
  return rates;
}

void write_rate(store::TableStore& store, const RateWrite& write) {
  auto tax = blank_record<TaxRecord>();
  const bool found = find_tax_record(store, write.zip, tax);
  put_text(tax.zip_code, write.zip);
  put_text(tax.tax_num, write.new_rate);
  if (found)
    store.update(kTaxTable, record_bytes(tax));
  else
    store.insert(kTaxTable, record_bytes(tax));
}

}  // namespace kav::rates
