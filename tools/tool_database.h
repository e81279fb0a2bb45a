// A database file as the maintenance tools open it: one SQLite connection with the store's
// text collation and a busy timeout, never creating a missing file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kav::tools {

// One SQLite connection, closed when the object goes.
class ToolDatabase {
 public:
  enum class Open { Existing, Create };

  // Throws ToolError when the file cannot be opened.
  ToolDatabase(const std::string& path, Open how);
  ~ToolDatabase();
  ToolDatabase(const ToolDatabase&) = delete;
  ToolDatabase& operator=(const ToolDatabase&) = delete;

  sqlite3* handle() const { return db_; }
  bool read_only() const;

  // Runs statements that return nothing of interest; throws ToolError with SQLite's message.
  void exec(const std::string& sql);
  // The first column of every row the statement gives, as text.
  std::vector<std::string> texts(const std::string& sql);

  // The SQLite message of the last failed call on this connection.
  std::string last_error() const;

 private:
  sqlite3* db_ = nullptr;
};

// A failure of a tool step, with a message for the report.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The path as SQLite must see it: a name that looks like a URI is made a plain relative path.
std::string sqlite_path(const std::string& path);

// The file's size in bytes, or -1 when it cannot be read.
std::int64_t file_size(const std::string& path);

// PRAGMA integrity_check: empty when the file is sound, else SQLite's findings (a failure to
// run the check at all is one finding).
std::vector<std::string> integrity_problems(ToolDatabase& db);

// Copies every page of `from` into `to` through SQLite's backup interface, keeping the
// destination file itself (its inode) and replacing its whole content in one transaction.
void copy_database(ToolDatabase& from, ToolDatabase& to);

}  // namespace kav::tools
