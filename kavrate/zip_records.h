// A zip code's records as the tables hold them: its location records and its tax record, each
// under the first of the zip code's forms that has one (the 5-digit form last).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "store/table_store.h"

namespace kav::rate {

struct ZipRecords {
  std::vector<LocationRecord> locations;
  std::optional<TaxRecord> tax;
  std::string tax_zip;  // the form the tax record is under
};

// Finds one zip code's records after another, each form's records by one search of each
// table; its storage serves every zip code.
class ZipFinder {
 public:
  explicit ZipFinder(store::TableStore& store) : store_(store) {}
  // Valid until the next call.
  const ZipRecords& find(const std::vector<std::string>& forms);

 private:
  // The records of the form in the table's index, laid end to end in read_.
  void read(int table, const char* index, const std::string& form);

  store::TableStore& store_;
  ZipRecords found_;
  std::string read_;
  std::vector<std::string> key_;
};

ZipRecords find_zip_records(store::TableStore& store, const std::vector<std::string>& forms);

}  // namespace kav::rate
