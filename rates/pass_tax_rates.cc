#include "rates/pass_tax_rates.h"

#include <algorithm>

#include "common/byte_order.h"
#include "common/cp850.h"
#include "common/failure.h"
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
    return new_stored_rate(stored);
  });
  constexpr store::FixedSql kChange =
      "UPDATE TAXinfo SET TaxNum = kavfn(TaxNum) WHERE rowid = "
      "(SELECT rowid FROM TAXinfo WHERE kavkey(ZipCode) = ?1 ORDER BY rowid LIMIT 1)";
  change_.emplace(store, kTaxTable, kChange, store::Writes::StoreRecords);
}

std::string PassTaxRates::new_stored_rate(std::string_view stored) {
  store::put_stored_field(changed_.tax_num, sizeof changed_.tax_num, stored);
  rates_.old_rate = rate_text_of(changed_);
  new_rate_(changed_);
  rates_.new_rate = rate_text_of(changed_);
  return cp850_to_utf8(rates_.new_rate);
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

void PassTaxRates::bind_read_set(const std::vector<std::string>& stored_zips) {
  if (!read_set_) {
    // change()'s search for each zip code of the list, in one statement.
    constexpr store::FixedSql kRead =
        "SELECT w.rowid, t.rowid, t.TaxNum FROM kavlist(?1) AS w JOIN TAXinfo AS t ON t.rowid = "
        "(SELECT rowid FROM TAXinfo WHERE kavkey(ZipCode) = kavkey(w.value) ORDER BY rowid "
        "LIMIT 1)";
    read_set_.emplace(store_, kTaxTable, kRead);
  }
  read_set_->bind_list(1, stored_zips);
}

void PassTaxRates::run_write_set(std::size_t count) {
  if (!write_set_) {
    constexpr store::FixedSql kWrite =
        "UPDATE TAXinfo SET TaxNum = w.value2 FROM kavlist(?1, ?2) AS w WHERE TAXinfo.rowid = "
        "w.value";
    write_set_.emplace(store_, kTaxTable, kWrite, store::Writes::StoreRecords);
  }
  write_set_->bind_list(1, set_rows_);
  write_set_->bind_list(2, set_rates_);
  try {
    write_set_->next_row();
    if (static_cast<std::size_t>(write_set_->changes()) != count)
      throw Failure("The tax table changed under the pass: a record it read was gone");
  } catch (...) {
    write_set_->reset();
    throw;
  }
  write_set_->reset();
}

void PassTaxRates::write_rates(const std::vector<RateRow>& rows) {
  set_zips_.clear();
  set_rates_.clear();
  auto tax = blank_record<TaxRecord>();
  for (const RateRow& row : rows) {
    set_zips_.push_back(cp850_to_utf8(row.zip));
    // The rate as write() stores it: fitted to the field, its trailing blanks dropped.
    put_text(tax.tax_num, row.new_rate.value());
    set_rates_.push_back(cp850_to_utf8(trim_right(text_of(tax.tax_num))));
  }
  set_rows_.assign(rows.size(), std::string());
  std::size_t found = 0;
  bind_read_set(set_zips_);
  try {
    while (read_set_->next_row()) {
      set_rows_.at(static_cast<std::size_t>(read_set_->integer(0))) =
          std::to_string(read_set_->integer(1));
      ++found;
    }
  } catch (...) {
    read_set_->reset();
    throw;
  }
  read_set_->reset();
  if (found != rows.size())
    throw Failure("The tax table changed under the import: a record it read was gone");
  run_write_set(rows.size());
}

void PassTaxRates::read_changes(const std::vector<std::string>& zips,
                                std::vector<FoundRate>& found) {
  // Searched in the byte order of the zip codes as stored, the order of the journal's keys, so
  // that the records come in it and each run writes its journal rows one after another.
  std::vector<std::string> stored_zips;
  stored_zips.reserve(zips.size());
  for (const std::string& zip : zips) stored_zips.push_back(cp850_to_utf8(zip));
  const std::vector<std::size_t> order = byte_order(stored_zips);
  set_zips_.clear();
  for (const std::size_t place : order) set_zips_.push_back(std::move(stored_zips[place]));
  found.clear();
  found.reserve(zips.size());
  changes_read_.clear();
  change_of_stored_.clear();
  bind_read_set(set_zips_);
  try {
    while (read_set_->next_row()) {
      const std::string_view stored = read_set_->text_view(2);
      std::size_t change = changes_read_.size();
      if (change > 0 && last_stored_ == stored) {
        change = found.back().change;
      } else if (const auto known = change_of_stored_.find(std::string(stored));
                 known != change_of_stored_.end()) {
        change = known->second;
      } else {
        ReadChange read;
        try {
          read.new_stored = new_stored_rate(stored);
          read.rates = rates_;
        } catch (...) {
          read.failure = std::current_exception();
        }
        changes_read_.push_back(std::move(read));
        change_of_stored_.emplace(stored, change);
      }
      last_stored_.assign(stored);
      found.push_back({order.at(static_cast<std::size_t>(read_set_->integer(0))),
                       read_set_->integer(1), change});
    }
  } catch (...) {
    read_set_->reset();
    throw;
  }
  read_set_->reset();
}

void PassTaxRates::write_changes(std::span<const FoundRate> found) {
  set_rows_.clear();
  set_rates_.clear();
  for (const FoundRate& rate : found) {
    set_rows_.push_back(std::to_string(rate.row_id));
    set_rates_.push_back(changes_read_[rate.change].new_stored);
  }
  run_write_set(found.size());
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
