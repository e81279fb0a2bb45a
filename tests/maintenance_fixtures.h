// Database files for the tests of the rebuild, repair and pack: made through the table store,
// read back with SQLite so a test sees what is really in the file.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/collation.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "common/table_store.h"
#include "tests/sample_locations.h"

namespace fixtures {

inline const std::vector<kav::LocationRecord>& sample_records() {
  static const auto records = sample::read_sample_locations(SAMPLE_DATA_DIR);
  return records;
}

// KAV.DBZ with the sample's locations (or the first `count`) and the given indexes.
inline void make_location_file(const std::string& path, const std::vector<kav::IndexSpec>& indexes,
                               std::size_t count = 0) {
  std::vector<kav::LocationRecord> records = sample_records();
  if (count) records.resize(count);
  kav::TableStore store;
  store.open_table(path, "KAVinfo", 1, kav::kLocationLayout);
  sample::insert_all(store, 1, records);
  for (const auto& index : indexes)
    if (index.table == kav::TableKind::Location)
      store.create_index(1, index.name, false, index.columns);
  store.close();
}

// TAX.DBZ with a tax record at 5.0000 for every zip code of the first locations, and the
// utility's two tax indexes when asked.
inline void make_tax_file(const std::string& path, bool with_indexes, std::size_t count = 2000) {
  kav::TableStore store;
  store.open_table(path, "TAXinfo", 1, kav::kTaxLayout);
  std::vector<kav::TaxRecord> taxes;
  for (std::size_t i = 0; i < count && i < sample_records().size(); ++i) {
    auto tax = kav::blank_record<kav::TaxRecord>();
    kav::put_text(tax.zip_code, kav::text_of(sample_records()[i].zip_code));
    kav::put_text(tax.tax_num, "5.0000");
    taxes.push_back(tax);
  }
  sample::insert_all(store, 1, taxes);
  if (with_indexes) sample::create_indexes(store, 1, kav::TableKind::Tax);
  store.close();
}

// A connection of the test's own, with the store's collation.
class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    register_kav_collation(db_);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + text);
  }
  // Every row, its columns joined by "|".
  std::vector<std::string> rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    std::vector<std::string> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      result.push_back(row);
    }
    sqlite3_finalize(statement);
    return result;
  }

 private:
  sqlite3* db_ = nullptr;
};

inline std::vector<std::string> table_rows(const std::string& path, const std::string& table) {
  Db db(path);
  return db.rows("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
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
  Db db(path);
  std::map<std::string, IndexInFile> result;
  for (const auto& object : db.rows("SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                    "tbl_name = '" +
                                    table + "'")) {
    const std::string name = object.substr(object.find('.') + 1);
    std::string keys;
    for (const auto& key : db.rows("SELECT name, coll FROM pragma_index_xinfo('" + object +
                                   "') WHERE key = 1 ORDER BY seqno"))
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

}  // namespace fixtures
