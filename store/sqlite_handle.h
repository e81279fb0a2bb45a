// Connections and statements of the table store over SQLite. Every SQLite failure becomes a
// kav::Failure with the store's message ("Database needs repair", "Disk full", ...).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "store/connection_options.h"
#include "store/row_list.h"

namespace kav::store {

// The store's message for an SQLite result code on a connection.
std::string sqlite_failure_message(int code, sqlite3* db);

// Whether the failure is a file that another program kept locked beyond the busy timeout.
bool is_lock_failure(const Failure& failure);

// Whether the failure is a file that is no database, or a damaged one ("Database needs repair").
bool is_damage_failure(const Failure& failure);

// How a connection opens its file.
enum class OpenMode {
  // The file is made when it is missing.
  Create,
  // A missing file is a failure ("Path/File access error"): the maintenance tools never make
  // the file they were given.
  Existing,
  // A file of the program's own that nobody else uses (a build, a backup, a repair's fresh
  // copy): made when missing, never opened through a symbolic link, and written without a
  // journal, since a failed write discards the whole file.
  Scratch,
  // An existing file read and never written, whatever the statements ask: SQLite opens it
  // read-only, and every statement of the connection is refused a write.
  ReadOnly,
};

// One open database file with the text collation, the busy timeout and its prepared
// statements. Every connection runs with SQLite's defensive mode on, without trusting the
// schema, and with the file's triggers and views switched off: a trigger never fires and a
// statement naming a view fails, so nothing but our own statements reads or writes the file.
class Connection {
 public:
  // Opens the file read-write (read-only when that is all the file allows); reads nothing. A
  // program's connection waits as program_connection_options() says.
  explicit Connection(const std::string& path, OpenMode mode = OpenMode::Create,
                      std::source_location where = std::source_location::current());
  Connection(const std::string& path, OpenMode mode, const ConnectionOptions& options,
             std::source_location where = std::source_location::current());
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }
  // The prepared statement of a text, prepared once per connection.
  sqlite3_stmt* statement(const std::string& sql, std::source_location where);
  // Runs a fixed statement without parameters (transaction control, pragmas, schema).
  void execute(const std::string& sql,
               std::source_location where = std::source_location::current());
  // Whether a transaction is open on the connection.
  bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
  // Rolls back the open transaction, if any, after a failure: that failure is the one
  // reported, so one of the rollback's own is not.
  void undo() noexcept;
  // Whether the file may only be read.
  bool read_only() const { return sqlite3_db_readonly(db_, "main") == 1; }
  // The caller's SQL function, kavfn (file_function.h): its body, empty when none is set, and
  // what the body threw last, for the statement that called it to throw in turn.
  struct CallerFunction {
    std::function<std::string(std::string_view)> body;
    std::exception_ptr failure;
  };
  CallerFunction& caller_function() { return caller_function_; }

 private:
  sqlite3* db_ = nullptr;
  CallerFunction caller_function_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// A statement text of one connection whose prepared statement, once found, is kept at hand:
// statements run once per record skip the connection's lookup by text.
class StatementSlot {
 public:
  explicit StatementSlot(std::string sql = {}) : sql_(std::move(sql)) {}

  const std::string& sql() const { return sql_; }
  // The prepared statement on the connection, which must be the same at every call.
  sqlite3_stmt* get(Connection& connection, std::source_location where) {
    if (statement_ == nullptr) statement_ = connection.statement(sql_, where);
    return statement_;
  }

 private:
  std::string sql_;
  sqlite3_stmt* statement_ = nullptr;
};

// Registers the caller's function kavfn on the connection (file_function.h), its body and its
// last failure kept in `function`; an SQLite result code.
int register_caller_function(sqlite3* db, Connection::CallerFunction* function);

// The file's journal mode as SQLite names it ("delete", "wal", ...).
std::string journal_mode(Connection& connection);

// One use of a prepared statement: bind, step through its rows, read them. The statement is
// reset when the query ends, so none stays open (nor holds a lock) between store calls.
class Query {
 public:
  Query(Connection& connection, const std::string& sql,
        std::source_location where = std::source_location::current());
  Query(Connection& connection, StatementSlot& slot,
        std::source_location where = std::source_location::current());
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  void bind_text(int number, std::string_view utf8);
  // Binds the text without copying it: it must stay as it is until the query ends.
  void bind_text_in_place(int number, std::string_view utf8);
  void bind_int64(int number, std::int64_t value);
  void bind_null(int number);
  // Binds a list of texts for kavlist(?N) (text_list.h): it must stay as it is until the
  // query ends.
  void bind_list(int number, const std::vector<std::string>& list);
  // Binds rows for kavrows(?N) (row_list.h): they must stay as they are until the query ends.
  void bind_rows(int number, const RowList& rows);
  // True at the next row, false when there is none.
  bool next_row();
  // Makes the statement ready to run again, its parameters unbound.
  void reset();
  bool is_null(int column) const;
  std::string_view text(int column) const;
  std::int64_t integer(int column) const;
  // Rows changed by the statement.
  int changes() const;
  // The prepared statement, which other queries of the same text share.
  sqlite3_stmt* statement() const { return statement_; }

 private:
  [[noreturn]] void fail(int code) const;

  Connection& connection_;
  sqlite3_stmt* statement_;
  std::source_location where_;
};

}  // namespace kav::store
