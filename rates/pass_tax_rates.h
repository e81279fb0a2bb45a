// The update pass's reads and writes of tax records. On a tax table whose ZipCode index is on
// sort keys, as the store makes it, by statements prepared once and run for each zip code: the
// record found by one indexed search that reads only its row id and rate, and the new rate
// written by that row id. On a file made before the sort keys, through the store's cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/records.h"
#include "rates/layer.h"
#include "store/file_statement.h"
#include "store/table_store.h"

namespace kav::rates {

class PassTaxRates {
 public:
  explicit PassTaxRates(store::TableStore& store);

  // Finds the zip code's tax record: true when found, with its rate in `tax` (the other fields
  // are left as they were); without one, `tax` is a record whose fields are all blank.
  bool find(std::string_view zip, TaxRecord& tax);
  // Writes the rate of `tax` into the record found last when `found` (nothing when the rate
  // is the one found), else inserts `tax`.
  void write(const TaxRecord& tax, bool found);

 private:
  store::TableStore& store_;
  // The statements, on a file whose ZipCode index is on sort keys.
  std::optional<store::FileStatement> find_;
  std::optional<store::FileStatement> update_;
  std::int64_t row_id_ = 0;
  char found_rate_[sizeof TaxRecord::tax_num] = {};
  std::string converted_;  // a text's stored form to bind, when not ASCII
};

}  // namespace kav::rates
