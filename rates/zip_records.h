// A zip code's records as the tables hold them: its location records and its tax record, each
// under the first of the zip code's forms that has one (the 5-digit form last).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/layer.h"
#include "store/table_store.h"

namespace kav::rates {

struct ZipRecords {
  std::vector<LocationRecord> locations;
  std::optional<TaxRecord> tax;
  std::string tax_zip;  // the form the tax record is under
};

// The records of each zip code, given by its forms, by one search of each table for every
// form of them all: a lookup of thousands of zip codes starts two statements.
std::vector<ZipRecords> find_zip_records(store::TableStore& store,
                                         const std::vector<std::vector<std::string>>& zips);
ZipRecords find_zip_records(store::TableStore& store, const std::vector<std::string>& forms);

}  // namespace kav::rates
