#include "rates/tax_record.h"

#include "common/ascii.h"
#include "common/fixed_text.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"
#include "store/table_store.h"

namespace kav::rates {

bool on_zip_sort_keys(store::TableStore& store, int table, std::string_view index) {
  const auto form = store.index_form(table, index);
  return form && form->on_sort_keys && form->columns.size() == 1 &&
         ascii_lower(form->columns.front()) == "zipcode";
}

void use_index(store::TableStore& store, int table, const std::string& name) {
  if (store.current_index_name(table) != name) store.set_current_index(table, name);
}

bool find_tax_record(store::TableStore& store, std::string_view zip, TaxRecord& tax) {
  use_index(store, kTaxTable, "ZipCode");
  store.seek_equal(kTaxTable, {std::string(zip)});
  if (!store.at_end(kTaxTable)) {
    store.retrieve(kTaxTable, record_bytes(tax));
    if (compare_text(text_of(tax.zip_code), zip) == 0) return true;
  }
  tax = blank_record<TaxRecord>();
  return false;
}

std::string rate_text_of(const TaxRecord& tax) {
  return std::string(trim_right(text_of(tax.tax_num)));
}

}  // namespace kav::rates
