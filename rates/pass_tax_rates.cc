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

}  // namespace

PassTaxRates::PassTaxRates(store::TableStore& store, std::function<void(TaxRecord&)> new_rate)
    : store_(store), new_rate_(std::move(new_rate)) {
  if (!on_zip_sort_keys(store, kTaxTable, "ZipCode")) return;
  if (!new_rate_) {
    // Equal keys in row id order, as the store's seek finds the first of them.
    constexpr store::FixedSql kFind =
        "SELECT rowid, TaxNum FROM TAXinfo WHERE kavkey(ZipCode) = ?1 "
        "ORDER BY rowid LIMIT 1";
    find_.emplace(store, kTaxTable, kFind);
    return;
  }
  // The new rate from the stored one, as find() and write() would read and write it.
  rate_function_.emplace(store, kTaxTable, [this](std::string_view stored) {
    old_stored_.assign(stored);
    store::put_stored_field(changed_.tax_num, sizeof changed_.tax_num, stored);
    rates_.old_rate = rate_text_of(changed_);
    new_rate_(changed_);
    rates_.new_rate = rate_text_of(changed_);
    return cp850_to_utf8(rates_.new_rate);
  });
  constexpr store::FixedSql kChange =
      "UPDATE TAXinfo SET TaxNum = kavfn(TaxNum) WHERE rowid = "
      "(SELECT rowid FROM TAXinfo WHERE kavkey(ZipCode) = ?1 ORDER BY rowid LIMIT 1)";
  change_.emplace(store, kTaxTable, kChange, store::Writes::StoreRecords);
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

std::optional<ChangedRate> PassTaxRates::change(std::string_view zip) {
  changed_key_ = store::sort_key_of_cp850(zip);
  change_->bind(1, changed_key_);
  std::optional<ChangedRate> changed;
  try {
    change_->next_row();
    if (change_->changes() > 0) changed = rates_;
  } catch (...) {
    change_->reset();
    throw;
  }
  change_->reset();
  return changed;
}

void PassTaxRates::undo_change() {
  FileStatement undo(
      store_, kTaxTable,
      "UPDATE TAXinfo SET TaxNum = ?1 WHERE rowid = "
      "(SELECT rowid FROM TAXinfo WHERE kavkey(ZipCode) = ?2 ORDER BY rowid LIMIT 1)",
      store::Writes::StoreRecords);
  undo.bind(1, old_stored_);
  undo.bind(2, changed_key_);
  undo.next_row();
}

void PassTaxRates::write(const TaxRecord& tax, bool found) {
  if (!found) {
    store_.insert(kTaxTable, record_bytes(tax));
  } else if (!find_) {
    store_.update(kTaxTable, record_bytes(tax));
  } else if (!std::equal(tax.tax_num, tax.tax_num + sizeof tax.tax_num, found_rate_)) {
    // Prepared at the first rate written, so a preview prepares no write.
    if (!update_) {
      constexpr store::FixedSql kUpdate = "UPDATE TAXinfo SET TaxNum = ?1 WHERE rowid = ?2";
      update_.emplace(store_, kTaxTable, kUpdate, store::Writes::StoreRecords);
    }
    update_->bind(1, cp850_as_utf8(trim_right(text_of(tax.tax_num)), converted_));
    update_->bind(2, row_id_);
    update_->next_row();
    update_->reset();
  }
}

}  // namespace kav::rates
