// A connection of the test's own to a database file, with the store's text order registered,
// so that checks read the files without going through the code under test.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace kav::test {

using SqlRows = std::vector<std::vector<std::string>>;

// How the connection opens its file: only to read it (every check that only reads), to read and
// write a file that exists, or to make the file when it is missing.
enum class SqlMode { ReadOnly, ReadWrite, Create };

class SqlFile {
 public:
  // Opens the file; fails the test (TestStopped) when it cannot be opened.
  explicit SqlFile(const std::string& path, SqlMode mode = SqlMode::ReadOnly);
  ~SqlFile();
  SqlFile(const SqlFile&) = delete;
  SqlFile& operator=(const SqlFile&) = delete;

  // Every row of the statement, each column as its text, every byte of it (NULL as empty);
  // parameters bound ?1, ?2.
  // Fails the test (TestStopped) on an SQLite error.
  SqlRows rows(const std::string& sql, const std::vector<std::string>& params = {});
  // The rows the statement gives until a step fails (a damaged page ends the reading there);
  // only a statement that cannot be prepared fails the test.
  SqlRows readable_rows(const std::string& sql, const std::vector<std::string>& params = {});
  // Every row as one line, its columns joined by "|".
  std::vector<std::string> lines(const std::string& sql,
                                 const std::vector<std::string>& params = {});
  // The first column of the first row, empty when there is none.
  std::string value(const std::string& sql, const std::vector<std::string>& params = {});
  // Runs statements without results; the SQLite result code.
  int execute(const std::string& sql);
  // Runs statements without results; fails the test (TestStopped) on an SQLite error.
  void run(const std::string& sql);
  // What PRAGMA integrity_check says, its lines joined by line ends ("ok" when sound), or the
  // SQLite error that stopped it.
  std::string integrity();
  // The table's indexes as "name(column,column)" in lower case, sorted; a name without the
  // store's "<table>." prefix.
  std::vector<std::string> index_set(const std::string& table);

  sqlite3* get() const { return db_; }

 private:
  // The rows until the statement ends or a step fails; whether it ended.
  bool read_rows(const std::string& sql, const std::vector<std::string>& params, SqlRows& result);

  sqlite3* db_ = nullptr;
};

// A row's columns joined by "|", the form SqlFile::lines gives.
std::string joined_row(const std::vector<std::string>& row);

// The index set a table should have after a rebuild or a generation run, in the form
// SqlFile::index_set gives.
std::vector<std::string> expected_index_set(bool location_table);

}  // namespace kav::test
