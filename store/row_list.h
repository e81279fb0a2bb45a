// Rows of the program's as an SQL table, for a load in bulk: `kavrows(?1)`, with the rows bound
// to ?1 by Query::bind_rows, gives their values as columns c0, c1, ... in their order. An insert
// then reads the rows by one statement, each value where it stands, instead of binding every
// value of every row. The table is there on every connection from its opening; it may be used
// only by a statement's own text (no schema, view or trigger can use it), and rows bound
// otherwise than by bind_rows give no rows.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct sqlite3;

namespace kav::store {

inline constexpr const char kRowListTable[] = "kavrows";
// The columns the table has: a row of more values cannot be read through it.
inline constexpr std::size_t kRowListColumns = 16;

// What bind_rows binds: the values of the rows, a row's columns in order and the rows one after
// another, as UTF-8 texts; the values and what they point into must stay as they are while the
// statement runs.
struct RowList {
  std::span<const std::string_view> values;
  std::size_t columns = 0;
};

// Registers kavrows on the connection; an SQLite result code.
int register_row_list(sqlite3* db);
// The pointer type rows are bound under (sqlite3_bind_pointer).
const char* row_list_pointer_type();

}  // namespace kav::store
