// A zip code's records as the tables hold them: its location records and its tax record, each
// under the first of the zip code's forms that has one (the 5-digit form last), and a location's
// names as a program shows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/store_types.h"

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

// A location's state, city and county in UTF-8, without trailing blanks.
struct PlaceNames {
  std::string state;
  std::string city;
  std::string county;
};
PlaceNames place_names(const LocationRecord& location);

}  // namespace kav::rates
