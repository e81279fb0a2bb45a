/*
 * Reads the location and tax records of many zip codes with one keyed read of each table, then
 * deals the answers back to the zip codes by position. The forms of all the zip codes are laid end
 * to end in one list, and an answer's place in that list tells whose it is. place_names turns a
 * location's fixed-width fields into UTF-8 text.
 */
#include "rates/zip_records.h"

#include <cstring>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"
#include "store/table_store.h"

namespace kav::rates {

std::vector<ZipRecords> find_zip_records(store::TableStore& store,
                                         const std::vector<std::vector<std::string>>& zips) {
  std::vector<std::string> forms;
  for (const auto& zip : zips) forms.insert(forms.end(), zip.begin(), zip.end());
  std::vector<std::string> locations, taxes;
  use_index(store, kLocationTable, "Zip");
  store.read_key_list(kLocationTable, forms, locations);
  use_index(store, kTaxTable, "ZipCode");
  store.read_key_list(kTaxTable, forms, taxes);

  std::vector<ZipRecords> found(zips.size());
  // Where the current zip code's forms begin in the flat list: for zip codes with 3 and 1 forms it
  // is 0, then 3. It must move on even when nothing was found, or later zip codes would get their
  // neighbours' records.
  std::size_t form = 0;
  for (std::size_t zip = 0; zip < zips.size(); ++zip) {
    ZipRecords& records = found[zip];
    for (std::size_t i = form; i < form + zips[zip].size(); ++i) {
      const std::size_t count = locations[i].size() / sizeof(LocationRecord);
      if (count == 0) continue;
      records.locations.resize(count);
      std::memcpy(records.locations.data(), locations[i].data(), count * sizeof(LocationRecord));
      break;
    }
    for (std::size_t i = form; i < form + zips[zip].size(); ++i) {
      // Less than one whole record counts as none, and the next form is tried; of several records
      // only the first is copied.
      if (taxes[i].size() < sizeof(TaxRecord)) continue;
      std::memcpy(record_bytes(records.tax.emplace()).data(), taxes[i].data(), sizeof(TaxRecord));
      records.tax_zip = forms[i];
      break;
    }
    form += zips[zip].size();
  }
  return found;
}

PlaceNames place_names(const LocationRecord& location) {
  const auto name = [](auto& field) {
    return cp850_to_utf8(std::string(trim_right(text_of(field))));
  };
  return {name(location.state), name(location.city), name(location.county)};
}

}  // namespace kav::rates
