#include "rates/rate_files.h"

#include <utility>

#include "common/failure.h"
#include "common/files.h"
#include "common/records.h"
#include "rates/file_calendar.h"
#include "rates/file_code.h"
#include "rates/file_versions.h"
#include "rates/rate_tables.h"
#include "store/file_reading.h"
#include "store/table_store.h"
#include "store/work_unit.h"

namespace kav::rates {

std::optional<RateFile> missing_rate_file(const std::string& location, const std::string& tax) {
  if (!file_exists(location)) return RateFile::Location;
  if (!file_exists(tax)) return RateFile::Tax;
  return std::nullopt;
}

RateFiles::Unit::Unit(std::unique_ptr<store::WorkUnit> unit) : unit_(std::move(unit)) {}
RateFiles::Unit::Unit(Unit&&) noexcept = default;
RateFiles::Unit::~Unit() = default;

void RateFiles::Unit::commit() {
  unit_->commit();
}

void RateFiles::Unit::roll_back() {
  unit_->roll_back();
}

RateFiles::RateFiles() : store_(std::make_unique<store::TableStore>()) {}
RateFiles::~RateFiles() = default;

void RateFiles::open(const std::string& location, const std::string& tax, Access access) {
  if (same_file(location, tax)) throw Failure(tax + " is the same file as " + location);
  const store::FileMode mode =
      access == Access::ReadOnly ? store::FileMode::ReadOnly : store::FileMode::Durable;
  store_->open_table(location, "KAVinfo", kLocationTable, kLocationLayout, mode);
  store_->open_table(tax, "TAXinfo", kTaxTable, kTaxLayout, mode);
  {
    // A file of this version, the most often met, and its calendar are read by one read lock.
    const store::FileReading reading(*store_, kTaxTable);
    if (tax_file_version(*store_, kTaxTable) == kTaxFileVersion) {
      use_file_calendar(*store_, kTaxTable);
      return;
    }
  }
  open_tax_file_version(*store_, kTaxTable, mode);
  use_file_calendar(*store_, kTaxTable);
}

void RateFiles::close() {
  store_->close();
}

void RateFiles::require_walked_indexes() {
  const std::pair<int, std::string_view> needed[] = {{kLocationTable, "Zip"},
                                                     {kLocationTable, "State"},
                                                     {kLocationTable, "County"},
                                                     {kTaxTable, "ZipCode"}};
  for (const auto& [table, index] : needed) {
    if (!store_->has_index(table, index))
      throw Failure(std::string(table == kLocationTable ? kLocationFile : kTaxFile) +
                    " lacks the index " + std::string(index) +
                    " (kavutil's index rebuild makes it)");
  }
}

std::vector<std::string> RateFiles::unrun_code(RateFile file) {
  return rates::unrun_code(*store_, file == RateFile::Location ? kLocationTable : kTaxTable);
}

RateFiles::Unit RateFiles::work() {
  return Unit(std::make_unique<store::WorkUnit>(*store_));
}

RateFiles::Unit RateFiles::reading() {
  return Unit(std::make_unique<store::WorkUnit>(*store_, store::WorkUnit::Kind::Reading));
}

}  // namespace kav::rates
