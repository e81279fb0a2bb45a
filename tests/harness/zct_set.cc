/*
 * Generates location and tax data from a line number alone, as source files or as databases filled
 * through the table store. Everything derives from line_of, so files, databases and zip_code_of
 * agree on what line i holds. Each database is filled and indexed within one unit of work.
 */
#include "tests/harness/zct_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/fixed_text.h"
#include "common/records.h"
#include "store/table_store.h"
#include "tests/harness/test_stopped.h"

namespace kav::test {

using namespace kav::store;

namespace {

constexpr int kFiles = 8;
constexpr const char* kOtherStates[] = {"NM", "OK", "LA", kSmallState};

// Line i of a generated set: its zip code, state, city and county.
struct Line {
  std::string zip, state, city, county;
};

Line line_of(int i) {
  char zip[16];
  std::snprintf(zip, sizeof zip, "%05d-%04d", 10000 + i / 10000, i % 10000);
  const bool big = i % 10 != 0;
  const std::string state = big ? kBigState : kOtherStates[(i / 10) % 4];
  const int city = i / 100;
  return {zip, state, "City " + std::to_string(city), "County " + std::to_string(city / 10)};
}

}  // namespace

std::string zip_code_of(int line) {
  return line_of(line).zip;
}

void write_zct_set(const std::string& directory, int lines) {
  // Rounded up so that eight files hold every line. With 20 lines this is 3: six files get three
  // lines, the seventh gets two and the eighth is created empty.
  const int per_file = (lines + kFiles - 1) / kFiles;
  for (int file = 0; file < kFiles; ++file) {
    const std::string path = directory + "/ZCT" + std::to_string(file + 1) + ".DAT";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = file * per_file; i < std::min(lines, (file + 1) * per_file); ++i) {
      const Line line = line_of(i);
      out << line.zip << '|' << line.state << "|Area " << i % 7 << '|' << line.city << '|'
          << line.county << "\r\n";
    }
    out.close();
    if (!out) {
      ADD_FAILURE() << "cannot write " << path;
      throw TestStopped("cannot write the source set");
    }
  }
}

void write_location_database(const std::string& directory, int lines) {
  constexpr int kLocationTable = 1;
  kav::store::TableStore store;
  store.open_table(directory + "/KAV.DBZ", "KAVinfo", kLocationTable, kav::kLocationLayout);
  store.begin_work();
  for (int i = 0; i < lines; ++i) {
    const Line line = line_of(i);
    auto location = kav::blank_record<kav::LocationRecord>();
    kav::put_text(location.zip_code, line.zip);
    kav::put_text(location.state, line.state);
    kav::put_text(location.area, "Area " + std::to_string(i % 7));
    kav::put_text(location.city, line.city);
    kav::put_text(location.county, line.county);
    store.insert(kLocationTable, kav::record_bytes(location));
  }
  // The rebuild list covers more than one table, so only its location entries are used. The
  // indexes are created after the rows but before the commit.
  for (const kav::IndexSpec& index : kav::rebuild_index_set())
    if (index.table == kav::TableKind::Location)
      store.create_index(kLocationTable, index.name, false, index.columns);
  store.commit_work();
  store.close();
}

void write_tax_database(const std::string& directory, int lines) {
  constexpr int kTaxTable = 1;
  constexpr const char* kRates[] = {"7.2500", "8.0000", "6.1250", "0.0000"};
  kav::store::TableStore store;
  store.open_table(directory + "/TAX.DBZ", "TAXinfo", kTaxTable, kav::kTaxLayout);
  store.begin_work();
  for (int i = 0; i < lines; ++i) {
    if (i % 20 == 7) continue;
    auto tax = kav::blank_record<kav::TaxRecord>();
    kav::put_text(tax.zip_code, line_of(i).zip);
    kav::put_text(tax.tax_num, kRates[i % 4]);
    kav::put_text(tax.notes, "note " + std::to_string(i));
    store.insert(kTaxTable, kav::record_bytes(tax));
  }
  for (const kav::IndexSpec& index : kav::rebuild_index_set())
    if (index.table == kav::TableKind::Tax)
      store.create_index(kTaxTable, index.name, false, index.columns);
  store.commit_work();
  store.close();
}

void copy_zct_set(const std::string& from, const std::string& to) {
  for (int n = 1; n <= kFiles; ++n) {
    const std::string name = "/ZCT" + std::to_string(n) + ".DAT";
    // Without copy options this throws when the target exists, so the receiving directory must not
    // hold these files yet.
    std::filesystem::copy_file(from + name, to + name);
  }
}

}  // namespace kav::test
