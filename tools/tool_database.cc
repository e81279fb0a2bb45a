#include "tools/tool_database.h"

#include <sys/stat.h>

#include "store/collation.h"

namespace kav::tools {

namespace {

// Long enough for the utility's own short writes to end; the utility holds no lock between
// its store calls.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

std::string sqlite_path(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return "./" + path;
  return path;
}

ToolDatabase::ToolDatabase(const std::string& path, Open how) {
  int flags = SQLITE_OPEN_READWRITE;
  if (how == Open::Create) flags |= SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(sqlite_path(path).c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw ToolError(path + ": cannot open (" + message + ")");
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (kav::store::register_text_order(db_) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw ToolError(path + ": cannot register the text order (" + message + ")");
  }
}

ToolDatabase::~ToolDatabase() {
  sqlite3_close(db_);
}

bool ToolDatabase::read_only() const {
  return sqlite3_db_readonly(db_, "main") == 1;
}

std::string ToolDatabase::last_error() const {
  return sqlite3_errmsg(db_);
}

void ToolDatabase::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : last_error();
    sqlite3_free(message);
    throw ToolError(text);
  }
}

std::vector<std::string> ToolDatabase::texts(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw ToolError(last_error());
  std::vector<std::string> result;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    result.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw ToolError(last_error());
  return result;
}

std::int64_t file_size(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return info.st_size;
}

std::vector<std::string> integrity_problems(ToolDatabase& db) {
  try {
    auto findings = db.texts("PRAGMA integrity_check");
    if (findings.size() == 1 && findings.front() == "ok") findings.clear();
    return findings;
  } catch (const ToolError& error) {
    return {error.what()};
  }
}

void copy_database(ToolDatabase& from, ToolDatabase& to) {
  sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
  if (!backup) throw ToolError(to.last_error());
  int rc;
  do {
    rc = sqlite3_backup_step(backup, -1);
  } while (rc == SQLITE_OK);
  // Finish reports the step's failure too; the destination is left as it was when any step
  // failed, because the copy is one write transaction there.
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE || finished != SQLITE_OK) throw ToolError(to.last_error());
}

}  // namespace kav::tools
