#include "rates/pass_tax_rates.h"

#include <algorithm>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"
#include "store/sort_key.h"
#include "store/stored_field.h"

namespace kav::rates {

namespace {

using store::FileStatement;

bool zip_index_on_sort_keys(store::TableStore& store) {
  FileStatement query(store, kTaxTable,
                      "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND "
                      "name = 'TAXinfo.ZipCode' COLLATE NOCASE AND "
                      "sql LIKE '%(kavkey(\"ZipCode\"))'");
  return query.next_row() && query.integer(0) == 1;
}

}  // namespace

PassTaxRates::PassTaxRates(store::TableStore& store) : store_(store) {
  if (!zip_index_on_sort_keys(store)) return;
  // Equal keys in row id order, as the store's seek finds the first of them.
  constexpr store::FixedSql kFind =
      "SELECT rowid, TaxNum FROM TAXinfo WHERE kavkey(ZipCode) = ?1 "
      "ORDER BY rowid LIMIT 1";
  constexpr store::FixedSql kUpdate = "UPDATE TAXinfo SET TaxNum = ?1 WHERE rowid = ?2";
  find_.emplace(store, kTaxTable, kFind);
  update_.emplace(store, kTaxTable, kUpdate, store::Writes::StoreRecords);
}

bool PassTaxRates::find(std::string_view zip, TaxRecord& tax) {
  if (!find_) return find_tax_record(store_, zip, tax);
  find_->bind(1, store::sort_key_of_cp850(zip));
  const bool found = find_->next_row();
  if (found) {
    row_id_ = find_->integer(0);
    store::put_stored_field(tax.tax_num, sizeof tax.tax_num, find_->text_view(1));
    std::copy_n(tax.tax_num, sizeof tax.tax_num, found_rate_);
  } else {
    tax = blank_record<TaxRecord>();
  }
  // No statement stays open on the file between records.
  find_->reset();
  return found;
}

void PassTaxRates::write(const TaxRecord& tax, bool found) {
  if (!found) {
    store_.insert(kTaxTable, record_bytes(tax));
  } else if (!update_) {
    store_.update(kTaxTable, record_bytes(tax));
  } else if (!std::equal(tax.tax_num, tax.tax_num + sizeof tax.tax_num, found_rate_)) {
    update_->bind(1, cp850_as_utf8(trim_right(text_of(tax.tax_num)), converted_));
    update_->bind(2, row_id_);
    update_->next_row();
    update_->reset();
  }
}

}  // namespace kav::rates
