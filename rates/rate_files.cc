#include "rates/rate_files.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/records.h"
#include "rates/file_calendar.h"
#include "rates/file_versions.h"
#include "rates/rate_tables.h"

namespace kav::rates {

std::optional<RateFile> missing_rate_file(const std::string& location, const std::string& tax) {
  if (!file_exists(location)) return RateFile::Location;
  if (!file_exists(tax)) return RateFile::Tax;
  return std::nullopt;
}

void open_rate_files(store::TableStore& store, const std::string& location, const std::string& tax,
                     store::FileMode mode) {
  if (same_file(location, tax)) throw Failure(tax + " is the same file as " + location);
  store.open_table(location, "KAVinfo", kLocationTable, kLocationLayout, mode);
  store.open_table(tax, "TAXinfo", kTaxTable, kTaxLayout, mode);
  open_tax_file_version(store, kTaxTable, mode);
  use_file_calendar(store, kTaxTable);
}

}  // namespace kav::rates
