// The update pass's reads and writes of tax records. On a tax table whose ZipCode index is on
// sort keys, as the store makes it, by statements prepared once and run for each zip code: a
// pass that writes finds the record and writes its new rate by one update, which computes the
// rate through the program's own function (kavfn); a preview finds the record by one indexed
// search that reads only its row id and rate; many zip codes at once, their records are read by
// one statement and written a run at a time by another. On a file made before the sort keys,
// through the store's cursor.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/records.h"
#include "rates/pass_progress.h"
#include "store/file_function.h"
#include "store/file_statement.h"
#include "store/table_store.h"

namespace kav::rates {

// A tax record's rate before and after a change, as rate_text_of gives them.
struct ChangedRate {
  std::string old_rate;
  std::string new_rate;
};

// A tax record read_changes() found.
struct FoundRate {
  std::size_t place = 0;  // of its zip code in the list
  std::int64_t row_id = 0;
  std::size_t change = 0;  // its rates, as rates_read() gives them
};

class PassTaxRates {
 public:
  // `new_rate` sets a record's rate from the rate it has; given, change() is available on a
  // file whose ZipCode index is on sort keys, and find() and write() go through the store's
  // cursor, as a pass that changes in one step needs them only for records it adds.
  explicit PassTaxRates(store::TableStore& store,
                        std::function<void(TaxRecord&)> new_rate = nullptr);

  // Finds the zip code's tax record: true when found, with its rate in `tax` (the other fields
  // are left as they were); without one, `tax` is a record whose fields are all blank.
  bool find(std::string_view zip, TaxRecord& tax);
  // Writes the rate of `tax` into the record found last when `found` (nothing when the rate
  // is the one found), else inserts `tax`.
  void write(const TaxRecord& tax, bool found);

  // Whether change() finds and changes a record in one step here.
  bool changes_in_one_step() const { return change_.has_value(); }
  // Gives the zip code's tax record its new rate, found and written by one statement; none
  // when the zip code has no tax record.
  std::optional<ChangedRate> change(std::string_view zip);
  // Puts back the rate the record changed last had before.
  void undo_change();

  // As change() for many zip codes at once, in two steps: the records found, each zip code's
  // first, with their rates before and after, read by one statement, in the byte order of the
  // zip codes; then, by write_changes(), the new rates of a run of them written by one
  // statement.
  void read_changes(const std::vector<std::string>& zips, std::vector<FoundRate>& found);
  void write_changes(std::span<const FoundRate> found);
  // Whether write_rates() is available: on a file whose ZipCode index is on sort keys and
  // without `new_rate`.
  bool writes_in_sets() const { return find_.has_value(); }
  // Gives each row's zip code's record (the first along the ZipCode index, as find() finds it)
  // the row's new rate: the records found by one statement and written by another. A zip code
  // without its record fails, as a table changed under the writes.
  void write_rates(const std::vector<RateRow>& rows);
  // The rates of a record read_changes() found last, and what the rate function threw for it
  // (none when its new rate was worked out).
  const ChangedRate& rates_read(const FoundRate& found) const {
    return changes_read_[found.change].rates;
  }
  std::exception_ptr failure_read(const FoundRate& found) const {
    return changes_read_[found.change].failure;
  }

 private:
  // Prepares the statement that finds the first record of each zip code of a list, giving the
  // zip code's place, the record's row id and its rate, and binds it the list.
  void bind_read_set(const std::vector<std::string>& stored_zips);
  // Writes set_rates_ into the records of the row ids of set_rows_, `count` of them.
  void run_write_set(std::size_t count);
  // The new rate of a record from its stored rate, kept in changed_ and rates_; its stored form.
  std::string new_stored_rate(std::string_view stored);

  store::TableStore& store_;
  // The statements of find() and write(), on a file whose ZipCode index is on sort keys and
  // without `new_rate`; the update is prepared at the first rate it writes.
  std::optional<store::FileStatement> find_;
  std::optional<store::FileStatement> update_;
  std::function<void(TaxRecord&)> new_rate_;
  std::optional<store::FileFunction> rate_function_;
  std::optional<store::FileStatement> change_;
  // The statements of read_changes() and write_changes(), prepared at their first run, and
  // the lists they are bound: the zip codes, and the row ids and new rates to write.
  std::optional<store::FileStatement> read_set_;
  std::optional<store::FileStatement> write_set_;
  std::vector<std::string> set_zips_;
  std::vector<std::string> set_rows_;
  std::vector<std::string> set_rates_;
  // Each change read_changes() met, once however many records have it, found by the stored
  // rate before it.
  struct ReadChange {
    ChangedRate rates;
    std::string new_stored;
    std::exception_ptr failure;
  };
  std::vector<ReadChange> changes_read_;
  std::unordered_map<std::string, std::size_t> change_of_stored_;
  std::int64_t row_id_ = 0;
  char found_rate_[sizeof TaxRecord::tax_num] = {};
  // The record the rate function works on, and the rates it saw last.
  TaxRecord changed_ = {};
  ChangedRate rates_;
  std::string last_stored_;  // the stored rate read_changes() read last
  std::string changed_key_;  // the sort key of the zip code changed last
  std::string old_stored_;   // the stored form of the rate before the last change
  std::string converted_;    // a text's stored form to bind, when not ASCII
};

}  // namespace kav::rates
