// What a file's tables, columns and indexes are, read from the file itself, and the rules a
// stored column must meet to hold a layout's field.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/sqlite_handle.h"
#include "store/store_queries.h"
#include "store/table_store.h"

namespace kav::store {

// The width of a text type that holds any length.
inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// Where a key column stands in the layout when the layout lacks it.
inline constexpr std::size_t kNotInLayout = std::numeric_limits<std::size_t>::max();

struct StoredColumn {
  std::string name;
  std::string type;
};

// SQLite's rule for a declared type with text affinity.
bool is_text_type(std::string_view type);

// The width in "CHAR(10)"; kUnlimited for a text type without one.
std::size_t declared_width(std::string_view type);

// The table's name as the file keeps it, found regardless of case; none when it is missing.
std::optional<std::string> stored_table_name(Connection& connection, std::string_view table);

// The stored table's columns in their order.
std::vector<StoredColumn> stored_columns(Connection& connection, std::string_view table);

// The column of that name, regardless of case; null when there is none.
const StoredColumn* find_column(const std::vector<StoredColumn>& columns, std::string_view name);

// The SQLite name of one of the stored table's indexes, found regardless of case.
std::optional<std::string> stored_index_name(Connection& connection, std::string_view table,
                                             std::string_view index);

// Fails with "Invalid column" when the stored table lacks a column of the layout and with
// "Type mismatch" when one is not text at least as wide as the layout's field.
void check_columns(Connection& connection, std::string_view table,
                   const std::vector<ColumnDef>& layout);

// Fails with "Type mismatch" when the stored table keeps no row ids (WITHOUT ROWID): the store
// addresses records by theirs.
void check_row_ids(Connection& connection, std::string_view table);

// Before a table is created: another object of that name (a view, an index) fails
// as a table of the wrong shape would, "Invalid column" for a view that lacks a column of the
// layout and "Type mismatch" otherwise, since no record can be kept in it.
void check_name_is_free(Connection& connection, std::string_view table,
                        const std::vector<ColumnDef>& layout);

// An index as the file holds it, with what its key columns are in the layout.
struct IndexSchema {
  std::string name;  // as the index was created
  IndexKey key;
  std::vector<std::size_t> widths;  // key values are cut to these
  // Where each key column stands in the layout, or kNotInLayout.
  std::vector<std::size_t> layout_columns;
};

// The columns of an index on the sort key of its columns, from its definition (the SQL text
// of CREATE INDEX); none when the definition has no sort key.
std::vector<std::string> sort_key_columns(std::string_view definition);

// Every index of the stored table by its SQLite name, with its form; none for a form the store
// cannot search.
std::vector<std::pair<std::string, std::optional<IndexForm>>> read_index_forms(
    Connection& connection, std::string_view table);

// The index of that SQLite name on the stored table, whose records have the layout's columns.
IndexSchema read_index(Connection& connection, const std::string& table,
                       const std::vector<ColumnDef>& layout, const std::string& object_name);

}  // namespace kav::store
