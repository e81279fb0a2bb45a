#include "rates/current_rates.h"

#include <cstring>

#include "common/fixed_text.h"
#include "common/records.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"
#include "store/table_store.h"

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

void read_rates_of(store::TableStore& store, const std::vector<std::string>& zips,
                   std::vector<std::optional<std::string>>& rates) {
  use_index(store, kTaxTable, "ZipCode");
  std::vector<std::string> records;
  store.read_key_list(kTaxTable, zips, records);
  rates.assign(zips.size(), std::nullopt);
  auto tax = blank_record<TaxRecord>();
  for (std::size_t i = 0; i < zips.size(); ++i) {
    // The first record along the index, as find_tax_record gives it.
    if (records[i].size() < sizeof tax) continue;
    std::memcpy(record_bytes(tax).data(), records[i].data(), sizeof tax);
    rates[i] = rate_text_of(tax);
  }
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
