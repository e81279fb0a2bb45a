#include "tests/harness/sql_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/ascii.h"
#include "common/records.h"
#include "store/collation.h"
#include "store/schema.h"
#include "tests/harness/test_stopped.h"

namespace kav::test {

using namespace kav::store;

namespace {

int open_flags(SqlMode mode) {
  switch (mode) {
    case SqlMode::ReadOnly:
      return SQLITE_OPEN_READONLY;
    case SqlMode::ReadWrite:
      return SQLITE_OPEN_READWRITE;
    case SqlMode::Create:
      return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  return SQLITE_OPEN_READONLY;
}

}  // namespace

SqlFile::SqlFile(const std::string& path, SqlMode mode) {
  if (sqlite3_open_v2(path.c_str(), &db_, open_flags(mode), nullptr) != SQLITE_OK ||
      kav::store::register_text_order(db_) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw TestStopped("cannot open " + path);
  }
  sqlite3_busy_timeout(db_, 10000);
}

SqlFile::~SqlFile() {
  sqlite3_close(db_);
}

bool SqlFile::read_rows(const std::string& sql, const std::vector<std::string>& params,
                        SqlRows& result) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    throw TestStopped("SQL failed");
  }
  for (std::size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(statement, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      row.emplace_back(text != nullptr ? std::string(text, static_cast<std::size_t>(
                                                               sqlite3_column_bytes(statement, c)))
                                       : std::string());
    }
    result.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return step == SQLITE_DONE;
}

SqlRows SqlFile::rows(const std::string& sql, const std::vector<std::string>& params) {
  SqlRows result;
  if (!read_rows(sql, params, result)) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    throw TestStopped("SQL failed");
  }
  return result;
}

SqlRows SqlFile::readable_rows(const std::string& sql, const std::vector<std::string>& params) {
  SqlRows result;
  read_rows(sql, params, result);
  return result;
}

std::vector<std::string> SqlFile::lines(const std::string& sql,
                                        const std::vector<std::string>& params) {
  std::vector<std::string> result;
  for (const auto& row : rows(sql, params)) result.push_back(joined_row(row));
  return result;
}

std::string SqlFile::value(const std::string& sql, const std::vector<std::string>& params) {
  const SqlRows result = rows(sql, params);
  return result.empty() || result.front().empty() ? std::string() : result.front().front();
}

int SqlFile::execute(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

void SqlFile::run(const std::string& sql) {
  if (execute(sql) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    throw TestStopped("SQL failed");
  }
}

std::string SqlFile::integrity() {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK)
    return sqlite3_errmsg(db_);
  std::string findings;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    if (!findings.empty()) findings += "\n";
    findings += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  if (step != SQLITE_DONE) return sqlite3_errmsg(db_);
  return findings;
}

std::vector<std::string> SqlFile::index_set(const std::string& table) {
  std::vector<std::string> set;
  for (const auto& index : rows("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND "
                                "tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL",
                                {table})) {
    const std::string& object = index[0];
    const auto dot = object.find('.');
    std::string entry =
        kav::ascii_lower(dot == std::string::npos ? object : object.substr(dot + 1)) + "(";
    // An index on the sort key of its columns, or one under the collation.
    std::vector<std::string> columns = kav::store::sort_key_columns(index[1]);
    if (columns.empty()) {
      for (const auto& column :
           rows("SELECT name FROM pragma_index_info(?1) ORDER BY seqno", {object}))
        columns.push_back(column[0]);
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
      entry += (i > 0 ? "," : "") + kav::ascii_lower(columns[i]);
    set.push_back(entry + ")");
  }
  std::sort(set.begin(), set.end());
  return set;
}

std::string joined_row(const std::vector<std::string>& row) {
  std::string line;
  for (std::size_t c = 0; c < row.size(); ++c) line += (c > 0 ? "|" : "") + row[c];
  return line;
}

std::vector<std::string> expected_index_set(bool location_table) {
  std::vector<std::string> set;
  const auto kind = location_table ? kav::TableKind::Location : kav::TableKind::Tax;
  for (const kav::IndexSpec& index : kav::rebuild_index_set()) {
    if (index.table != kind) continue;
    std::string entry = kav::ascii_lower(index.name) + "(";
    for (std::size_t i = 0; i < index.columns.size(); ++i)
      entry += (i > 0 ? "," : "") + kav::ascii_lower(index.columns[i]);
    set.push_back(entry + ")");
  }
  std::sort(set.begin(), set.end());
  return set;
}

}  // namespace kav::test
