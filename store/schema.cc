#include "store/schema.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/digits.h"
#include "common/failure.h"
#include "store/sort_key.h"
#include "store/store_names.h"

namespace kav::store {

namespace {

// An index's key as its key columns read: a named column each, or a null name for an
// expression. It is on the sort key of its columns when its one expression is kavkey of plain
// column names, read from its definition (the SQL text of CREATE INDEX); an index of another
// form (other expressions, or columns and expressions mixed) cannot be searched in the text
// order.
void finish_key(std::size_t expressions, std::optional<std::string_view> definition,
                IndexKey& key) {
  key.on_sort_keys = expressions > 0;
  if (!key.on_sort_keys) return;
  if (expressions != 1 || !key.columns.empty() || !definition)
    throw Failure("Index of an unknown form");
  key.columns = sort_key_columns(*definition);
  // Only plain column names: kavkey of an expression of another program's is no key of ours.
  const bool plain = std::all_of(key.columns.begin(), key.columns.end(),
                                 [](const std::string& name) { return is_valid_name(name); });
  if (key.columns.empty() || !plain) throw Failure("Index of an unknown form");
}

// The pragmas themselves, not their table-valued forms: each of those declares a virtual
// table at its first use on a connection, a good part of a program's start. A prepared pragma
// is prepared again when the schema changes, as any statement is.
std::string pragma_of(std::string_view pragma, std::string_view name) {
  return "PRAGMA " + std::string(pragma) + "(" + quote_name(name) + ")";
}

void read_key_columns(Connection& connection, const std::string& object_name,
                      std::optional<std::string_view> definition, IndexKey& key) {
  std::size_t expressions = 0;
  Query query(connection, pragma_of("index_xinfo", object_name));
  while (query.next_row()) {
    if (query.integer(5) != 1) continue;
    if (query.is_null(2))
      ++expressions;
    else
      key.columns.emplace_back(query.text(2));
  }
  finish_key(expressions, definition, key);
}

void read_key_columns(Connection& connection, const std::string& object_name, IndexKey& key) {
  Query query(connection, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1");
  query.bind_text(1, object_name);
  std::optional<std::string> definition;
  if (query.next_row() && !query.is_null(0)) definition = std::string(query.text(0));
  read_key_columns(connection, object_name, definition, key);
}

}  // namespace

bool is_text_type(std::string_view type) {
  const std::string upper = ascii_upper(type);
  if (upper.find("INT") != std::string::npos) return false;
  return upper.find("CHAR") != std::string::npos || upper.find("CLOB") != std::string::npos ||
         upper.find("TEXT") != std::string::npos;
}

std::size_t declared_width(std::string_view type) {
  const auto open = type.find('(');
  if (open == std::string_view::npos) return kUnlimited;
  std::size_t width = 0;
  std::size_t i = open + 1;
  while (i < type.size() && type[i] == ' ') ++i;
  const std::size_t digits = i;
  for (; i < type.size() && is_digit(type[i]); ++i) {
    width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(type[i] - '0'),
                                  kUnlimited / 20);
  }
  return i == digits ? kUnlimited : width;
}

std::optional<std::string> stored_table_name(Connection& connection, std::string_view table) {
  Query query(connection,
              "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  query.bind_text(1, table);
  if (!query.next_row()) return std::nullopt;
  return std::string(query.text(0));
}

std::vector<StoredColumn> stored_columns(Connection& connection, std::string_view table) {
  Query query(connection, pragma_of("table_info", table));
  std::vector<StoredColumn> columns;
  while (query.next_row())
    columns.push_back({std::string(query.text(1)), std::string(query.text(2))});
  return columns;
}

const StoredColumn* find_column(const std::vector<StoredColumn>& columns, std::string_view name) {
  const auto found = std::find_if(columns.begin(), columns.end(), [&](const StoredColumn& column) {
    return same_name(column.name, name);
  });
  return found == columns.end() ? nullptr : &*found;
}

std::optional<std::string> stored_index_name(Connection& connection, std::string_view table,
                                             std::string_view index) {
  Query query(
      connection,
      "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE "
      "AND name = ?2 COLLATE NOCASE");
  query.bind_text(1, table);
  query.bind_text(2, index_object_name(table, index));
  if (!query.next_row()) return std::nullopt;
  return std::string(query.text(0));
}

void check_columns(Connection& connection, std::string_view table,
                   const std::vector<ColumnDef>& layout) {
  const auto stored = stored_columns(connection, table);
  for (const auto& column : layout) {
    const StoredColumn* found = find_column(stored, column.name);
    if (found == nullptr) throw Failure("Invalid column");
    if (!is_text_type(found->type) || declared_width(found->type) < column.width)
      throw Failure("Type mismatch");
  }
}

void check_row_ids(Connection& connection, std::string_view table) {
  Query query(connection, pragma_of("main.table_list", table));
  if (query.next_row() && query.integer(4) != 0) throw Failure("Type mismatch");
}

void check_name_is_free(Connection& connection, std::string_view table,
                        const std::vector<ColumnDef>& layout) {
  std::string type;
  std::string name;
  {
    // Tables share their names with views and indexes; triggers have names of their own.
    Query query(connection,
                "SELECT type, name FROM sqlite_schema WHERE type IN ('view', 'index') AND name = "
                "?1 COLLATE NOCASE");
    query.bind_text(1, table);
    if (!query.next_row()) return;
    type = query.text(0);
    name = query.text(1);
  }
  if (type == "view") check_columns(connection, name, layout);
  throw Failure("Type mismatch");
}

// The names in kavkey(...) after the opening bracket of the key list (no name holds a bracket,
// comma or quote), bare or quoted.
std::vector<std::string> sort_key_columns(std::string_view definition) {
  const std::string upper = ascii_upper(definition);
  const std::string function = ascii_upper(kSortKeyFunction);
  std::size_t at = upper.find('(');
  if (at == std::string::npos || (at = upper.find(function, at)) == std::string::npos) return {};
  at = upper.find_first_not_of(' ', at + function.size());
  const std::size_t close = upper.find(')', at);
  if (at == std::string::npos || upper[at] != '(' || close == std::string::npos) return {};
  std::vector<std::string> columns;
  std::string_view rest = definition.substr(at + 1, close - at - 1);
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.size() >= 2 && std::string_view("\"`[").find(name.front()) != std::string_view::npos)
      name = name.substr(1, name.size() - 2);
    columns.emplace_back(name);
    if (comma == std::string_view::npos) return columns;
    rest.remove_prefix(comma + 1);
  }
}

std::vector<std::pair<std::string, std::optional<IndexForm>>> read_index_forms(
    Connection& connection, std::string_view table) {
  std::vector<std::pair<std::string, std::optional<std::string>>> indexes;
  {
    Query query(connection,
                "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 "
                "COLLATE NOCASE ORDER BY name");
    query.bind_text(1, table);
    while (query.next_row()) {
      indexes.emplace_back(
          std::string(query.text(0)),
          query.is_null(1) ? std::nullopt : std::optional<std::string>(query.text(1)));
    }
  }
  std::vector<std::pair<std::string, std::optional<IndexForm>>> forms;
  for (const auto& [name, definition] : indexes) {
    std::optional<IndexForm> form;
    try {
      IndexKey key;
      read_key_columns(connection, name, definition, key);
      form = IndexForm{key.on_sort_keys, std::move(key.columns)};
    } catch (const Failure&) {
      // A form the store cannot search: its cursor fails on it when it is used.
    }
    forms.emplace_back(name, std::move(form));
  }
  return forms;
}

IndexSchema read_index(Connection& connection, const std::string& table,
                       const std::vector<ColumnDef>& layout, const std::string& object_name) {
  IndexSchema index;
  index.name = std::string(index_name_of(object_name));
  index.key = {table, object_name, {}, {}};
  for (const auto& column : layout) index.key.record_columns.push_back(column.name);
  read_key_columns(connection, object_name, index.key);
  std::optional<std::vector<StoredColumn>> stored;
  for (const auto& column : index.key.columns) {
    const auto in_layout = std::find_if(layout.begin(), layout.end(), [&](const ColumnDef& c) {
      return same_name(c.name, column);
    });
    if (in_layout != layout.end()) {
      index.widths.push_back(in_layout->width);
      index.layout_columns.push_back(static_cast<std::size_t>(in_layout - layout.begin()));
      continue;
    }
    if (!stored) stored = stored_columns(connection, table);
    const StoredColumn* found = find_column(*stored, column);
    index.widths.push_back(found != nullptr ? declared_width(found->type) : kUnlimited);
    index.layout_columns.push_back(kNotInLayout);
  }
  return index;
}

}  // namespace kav::store
