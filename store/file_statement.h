// Statements of a caller's own on the file of an open table: tables that the store does not
// keep as records (the rate journal) are read and written on the same connection, so they join
// the store's current unit of work and commit with it. The SQL text is a constant of the
// program and every value is bound, so nothing read at run time can change what a statement
// does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "store/table_store.h"

namespace kav::store {

class Connection;
class Query;

// SQL text fixed when the program is built: only a string literal, or the
// text of literals joined by join_sql, converts to it.
class FixedSql {
 public:
  template <std::size_t N>
  consteval FixedSql(const char (&text)[N]) : text_(text) {}  // NOLINT: implicit on purpose
  const char* text() const { return text_; }

 private:
  const char* text_;
};

// SQL joined from string literals when the program is built, so that queries share a column
// list: a constant JoinedSql's `text` is a FixedSql.
template <std::size_t N>
struct JoinedSql {
  char text[N];
};

template <std::size_t... N>
consteval JoinedSql<(N + ...) - sizeof...(N) + 1> join_sql(const char (&... parts)[N]) {
  JoinedSql<(N + ...) - sizeof...(N) + 1> joined{};
  std::size_t at = 0;
  const auto append = [&](const char* part, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) joined.text[at++] = part[i];
  };
  (append(parts, N), ...);
  return joined;
}

// What a statement that writes writes: tables of the caller's own, or the records of a table
// the store keeps, whose records read before are then no longer taken as stored.
enum class Writes { OwnTables, StoreRecords };

class FileStatement {
 public:
  // Prepares the statement (once per file) on the connection of the file where table
  // `number` is open. A statement that writes ends the store's walks on that file as it
  // starts, at every run.
  FileStatement(TableStore& store, int number, FixedSql sql, Writes writes = Writes::OwnTables,
                std::source_location where = std::source_location::current());
  ~FileStatement();
  FileStatement(const FileStatement&) = delete;
  FileStatement& operator=(const FileStatement&) = delete;

  // Parameters ?1, ?2, ...: UTF-8 text, an integer, or SQL NULL for an empty optional.
  void bind(int parameter, std::string_view utf8);
  void bind(int parameter, std::int64_t value);
  void bind_optional(int parameter, const std::optional<std::string>& utf8);
  // A list of UTF-8 texts for kavlist(?N) (text_list.h), which must stay as it is until the
  // statement is reset.
  void bind_list(int parameter, const std::vector<std::string>& utf8);
  // True at the next row, false when there is none; a statement without rows runs at its
  // first call.
  bool next_row();
  // Makes the statement ready to run again, its parameters unbound: a statement run once per
  // record is prepared and looked up once.
  void reset();
  bool is_null(int column) const;
  std::string text(int column) const;
  // Valid until the statement moves on or is reset.
  std::string_view text_view(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  // Rows the statement's last run changed.
  int changes() const;

  // Whether the store's unit of work is open on the table's file: false outside a unit, and
  // after SQLite undid the unit itself (a full disk), when nothing written in it remains.
  static bool in_live_unit(TableStore& store, int number);

 private:
  void notify_write();

  TableStore& store_;
  int number_;
  Writes writes_;
  Connection& connection_;
  bool writing_;
  bool running_ = false;  // stepped since prepared or reset
  std::unique_ptr<Query> query_;
};

}  // namespace kav::store
