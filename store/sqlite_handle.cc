#include "store/sqlite_handle.h"

#include <cerrno>

#include "common/failure.h"
#include "store/collation.h"
#include "store/file_function.h"
#include "store/text_list.h"

namespace kav::store {

namespace {

constexpr std::string_view kLocked = "Database file is locked by another program";
constexpr std::string_view kDamaged = "Database needs repair";

int open_flags(OpenMode mode) {
  // A connection is used by one thread only, so SQLite need not lock it at every call.
  if (mode == OpenMode::ReadOnly) return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (mode != OpenMode::Existing) flags |= SQLITE_OPEN_CREATE;
  if (mode == OpenMode::Scratch) flags |= SQLITE_OPEN_NOFOLLOW;
  return flags;
}

// A name SQLite would take for a URI is made a plain relative path.
std::string plain_path(const std::string& path) {
  return path.starts_with("file:") ? "./" + path : path;
}

bool no_room(int error) {
  return error == ENOSPC || error == EFBIG;
}

// Whether the last failed write on the connection found no room: on the disk (ENOSPC) or under
// the process's file-size limit (EFBIG). SQLite reports both as an I/O error; the system error
// is kept by the connection, or by the database file when a later call has reset it.
bool out_of_room(sqlite3* db) {
  if (db == nullptr) return false;
  int file_error = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &file_error);
  return no_room(sqlite3_system_errno(db)) || no_room(file_error);
}

bool starts_with(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

}  // namespace

std::string sqlite_failure_message(int code, sqlite3* db) {
  const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  switch (code & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return std::string(kDamaged);
    case SQLITE_FULL:
      return "Disk full";
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "Path/File access error";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return std::string(kLocked);
    case SQLITE_IOERR:
      return out_of_room(db) ? "Disk full" : "Device I/O error";
    case SQLITE_NOMEM:
      return "Out of memory";
    case SQLITE_CONSTRAINT:
      if (code == SQLITE_CONSTRAINT_UNIQUE) return "Duplicate key in a unique index";
      break;
    case SQLITE_ERROR:
      // An index another program dropped while a statement naming it was prepared.
      if (starts_with(detail, "no such index")) return "Index not found";
      break;
  }
  return std::string("Database error: ") + (detail != nullptr ? detail : "unknown");
}

bool is_lock_failure(const Failure& failure) {
  return failure.message() == kLocked;
}

bool is_damage_failure(const Failure& failure) {
  return failure.message() == kDamaged;
}

Connection::Connection(const std::string& path, OpenMode mode, std::source_location where)
    : Connection(path, mode, program_connection_options(), where) {}

Connection::Connection(const std::string& path, OpenMode mode, const ConnectionOptions& options,
                       std::source_location where) {
  // Nothing here reads SQLite's memory statistics, and keeping them takes a lock at every
  // allocation; and a page cache's first twenty pages, allocated in one block at its first
  // page, each have their header written at once, a page fault each, where a program's start
  // reads a few pages. Set before SQLite starts; a program that started it keeps its own.
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) |
                                sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  static_cast<void>(configured);
  const int rc = sqlite3_open_v2(plain_path(path).c_str(), &db_, open_flags(mode), nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = sqlite_failure_message(rc, nullptr);
    sqlite3_close(db_);
    throw Failure(message, where);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, static_cast<int>(options.busy_timeout.count()));
  int result = register_text_order(db_);
  if (result == SQLITE_OK) result = register_caller_function(db_, &caller_function_);
  if (result == SQLITE_OK) result = register_text_list(db_);
  if (result == SQLITE_OK) result = register_row_list(db_);
  // Defensive mode refuses to turn the journal off, so a scratch file's goes first.
  if (result == SQLITE_OK && mode == OpenMode::Scratch)
    result = sqlite3_exec(db_, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
  if (result == SQLITE_OK && mode == OpenMode::ReadOnly)
    result = sqlite3_exec(db_, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
  if (result == SQLITE_OK)
    result = sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  if (result == SQLITE_OK) result = sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // No code of the file runs: a trigger or a view another program left in it would write or
  // read behind the journal's back.
  if (result == SQLITE_OK)
    result = sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  if (result == SQLITE_OK) result = sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  if (result != SQLITE_OK) {
    const std::string message = sqlite_failure_message(result, db_);
    sqlite3_close(db_);
    throw Failure(message, where);
  }
}

Connection::~Connection() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

sqlite3_stmt* Connection::statement(const std::string& sql, std::source_location where) {
  const auto found = statements_.find(sql);
  if (found != statements_.end()) return found->second;
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) throw Failure(sqlite_failure_message(rc, db_), where);
  statements_.emplace(sql, statement);
  return statement;
}

void Connection::execute(const std::string& sql, std::source_location where) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw Failure(sqlite_failure_message(rc, db_), where);
}

void Connection::undo() noexcept {
  if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::string journal_mode(Connection& connection) {
  Query query(connection, "PRAGMA journal_mode");
  return query.next_row() ? std::string(query.text(0)) : std::string();
}

Query::Query(Connection& connection, const std::string& sql, std::source_location where)
    : connection_(connection), statement_(connection.statement(sql, where)), where_(where) {}

Query::Query(Connection& connection, StatementSlot& slot, std::source_location where)
    : connection_(connection), statement_(slot.get(connection, where)), where_(where) {}

Query::~Query() {
  reset();
}

void Query::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

void Query::bind_text(int number, std::string_view utf8) {
  // A null pointer would bind SQL NULL; an empty value is the empty text.
  const char* data = utf8.data() != nullptr ? utf8.data() : "";
  const int rc =
      sqlite3_bind_text64(statement_, number, data, utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(rc);
}

void Query::bind_text_in_place(int number, std::string_view utf8) {
  const char* data = utf8.data() != nullptr ? utf8.data() : "";
  const int rc =
      sqlite3_bind_text64(statement_, number, data, utf8.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(rc);
}

void Query::bind_list(int number, const std::vector<std::string>& list) {
  const int rc =
      sqlite3_bind_pointer(statement_, number, const_cast<std::vector<std::string>*>(&list),
                           text_list_pointer_type(), nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

void Query::bind_rows(int number, const RowList& rows) {
  const int rc = sqlite3_bind_pointer(statement_, number, const_cast<RowList*>(&rows),
                                      row_list_pointer_type(), nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

void Query::bind_int64(int number, std::int64_t value) {
  const int rc = sqlite3_bind_int64(statement_, number, value);
  if (rc != SQLITE_OK) fail(rc);
}

void Query::bind_null(int number) {
  const int rc = sqlite3_bind_null(statement_, number);
  if (rc != SQLITE_OK) fail(rc);
}

bool Query::next_row() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(rc);
}

bool Query::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view Query::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data == nullptr ? std::string_view() : std::string_view(data, size);
}

std::int64_t Query::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

int Query::changes() const {
  return sqlite3_changes(connection_.get());
}

void Query::fail(int code) const {
  throw Failure(sqlite_failure_message(code, connection_.get()), where_);
}

}  // namespace kav::store
