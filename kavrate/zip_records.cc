#include "kavrate/zip_records.h"

#include <cstring>

#include "rates/rate_tables.h"
#include "rates/tax_record.h"

namespace kav::rate {

void ZipFinder::read(int table, const char* index, const std::string& form) {
  rates::use_index(store_, table, index);
  key_.resize(1);
  key_.front() = form;
  read_.clear();
  store_.read_key(table, key_, read_);
}

const ZipRecords& ZipFinder::find(const std::vector<std::string>& forms) {
  found_.locations.clear();
  for (const auto& form : forms) {
    read(rates::kLocationTable, "Zip", form);
    const std::size_t count = read_.size() / sizeof(LocationRecord);
    if (count == 0) continue;
    found_.locations.resize(count);
    std::memcpy(found_.locations.data(), read_.data(), count * sizeof(LocationRecord));
    break;
  }
  found_.tax.reset();
  found_.tax_zip.clear();
  for (const auto& form : forms) {
    read(rates::kTaxTable, "ZipCode", form);
    if (read_.size() < sizeof(TaxRecord)) continue;
    std::memcpy(record_bytes(found_.tax.emplace()).data(), read_.data(), sizeof(TaxRecord));
    found_.tax_zip = form;
    break;
  }
  return found_;
}

ZipRecords find_zip_records(store::TableStore& store, const std::vector<std::string>& forms) {
  return ZipFinder(store).find(forms);
}

}  // namespace kav::rate
