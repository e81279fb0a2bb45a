// Database files for the tests of the rebuild, repair and pack: made through the table store,
// read back with SQLite so a test sees what is really in the file; and the facts about a file
// (presence, size, inode) that those tests compare.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixed_text.h"
#include "common/records.h"
#include "store/table_store.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/sql_file.h"

namespace kav::test::fixtures {

inline const std::vector<kav::LocationRecord>& sample_records() {
  static const auto records = kav::test::sample::read_sample_locations(SAMPLE_DATA_DIR);
  return records;
}

// KAV.DBZ with the sample's locations (or the first `count`) and the given indexes.
inline void make_location_file(const std::string& path, const std::vector<kav::IndexSpec>& indexes,
                               std::size_t count = 0) {
  std::vector<kav::LocationRecord> records = sample_records();
  if (count) records.resize(count);
  kav::store::TableStore store;
  store.open_table(path, "KAVinfo", 1, kav::kLocationLayout);
  kav::test::sample::insert_all(store, 1, records);
  for (const auto& index : indexes)
    if (index.table == kav::TableKind::Location)
      store.create_index(1, index.name, false, index.columns);
  store.close();
}

// TAX.DBZ with a tax record at 5.0000 for every zip code of the first locations, and the
// utility's two tax indexes when asked.
inline void make_tax_file(const std::string& path, bool with_indexes, std::size_t count = 2000) {
  kav::store::TableStore store;
  store.open_table(path, "TAXinfo", 1, kav::kTaxLayout);
  std::vector<kav::TaxRecord> taxes;
  for (std::size_t i = 0; i < count && i < sample_records().size(); ++i) {
    auto tax = kav::blank_record<kav::TaxRecord>();
    kav::put_text(tax.zip_code, kav::text_of(sample_records()[i].zip_code));
    kav::put_text(tax.tax_num, "5.0000");
    taxes.push_back(tax);
  }
  kav::test::sample::insert_all(store, 1, taxes);
  if (with_indexes) kav::test::sample::create_indexes(store, 1, kav::TableKind::Tax);
  store.close();
}

// Every row of the table with its row id, its columns joined by "|".
inline std::vector<std::string> table_rows(const std::string& path, const std::string& table) {
  return kav::test::SqlFile(path).lines("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
}

inline std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A table's indexes: the name as spelled in the file, and its key columns with their collation.
struct IndexInFile {
  std::string name;
  std::string keys;
  bool operator==(const IndexInFile&) const = default;
};

// By lower-case name, so the same index spelled differently is found under one key.
inline std::map<std::string, IndexInFile> indexes_in_file(const std::string& path,
                                                          const std::string& table) {
  kav::test::SqlFile db(path);
  std::map<std::string, IndexInFile> result;
  for (const auto& object :
       db.lines("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1", {table})) {
    const std::string name = object.substr(object.find('.') + 1);
    std::string keys;
    for (const auto& key : db.lines("SELECT name, coll FROM pragma_index_xinfo(?1) WHERE key = 1 "
                                    "ORDER BY seqno",
                                    {object}))
      keys += (keys.empty() ? "" : ",") + key;
    result[lower(name)] = {name, keys};
  }
  return result;
}

// The index set's names of one table, spelled as the set spells them.
inline std::vector<std::string> names_of(const std::vector<kav::IndexSpec>& set,
                                         kav::TableKind kind) {
  std::vector<std::string> names;
  for (const auto& index : set)
    if (index.table == kind) names.emplace_back(index.name);
  return names;
}

inline std::vector<std::string> spelled_names(const std::map<std::string, IndexInFile>& indexes) {
  std::vector<std::string> names;
  for (const auto& [key, index] : indexes) names.push_back(index.name);
  std::sort(names.begin(), names.end());
  return names;
}

inline bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

inline off_t size_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_size;
}

inline ino_t inode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// Whether the text ends in " at address " and a code location "XXXX:XXXX" (upper-case hex).
inline bool ends_with_code_location(std::string_view text) {
  constexpr std::string_view kAt = " at address ";
  if (text.size() < kAt.size() + 9) return false;
  const std::string_view location = text.substr(text.size() - 9);
  if (text.substr(text.size() - 9 - kAt.size(), kAt.size()) != kAt) return false;
  for (std::size_t i = 0; i < location.size(); ++i) {
    const char c = location[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return true;
}

}  // namespace kav::test::fixtures
