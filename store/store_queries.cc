#include "store/store_queries.h"

#include "store/collation.h"
#include "store/row_list.h"
#include "store/sort_key.h"
#include "store/store_names.h"
#include "store/text_list.h"

namespace kav::store {

namespace {

std::string parameter(std::size_t number) {
  return "?" + std::to_string(number);
}

// A column as a statement names it: "c1", or t."c1" after the name of its table in a
// statement of two tables.
std::string column_of(const std::string& column, std::string_view table = {}) {
  return (table.empty() ? std::string() : std::string(table) + ".") + quote_name(column);
}

// The sort key of all key columns, as the index holds it: kavkey("c1", "c2").
std::string sort_key_of_columns(const std::vector<std::string>& columns,
                                std::string_view table = {}) {
  std::string text = std::string(kSortKeyFunction) + "(";
  for (std::size_t i = 0; i < columns.size(); ++i)
    text += (i > 0 ? ", " : "") + column_of(columns[i], table);
  return text + ")";
}

// "c1", "c2": the names of the columns.
std::string column_names(const std::vector<ColumnDef>& columns) {
  std::string text;
  for (std::size_t i = 0; i < columns.size(); ++i)
    text += (i > 0 ? ", " : "") + quote_name(columns[i].name);
  return text;
}

std::string collated(const std::string& value) {
  return value + " COLLATE " + kKavCollation;
}

std::string collated_parameter(std::size_t number) {
  return collated(parameter(number));
}

// "c1" = ?1 COLLATE KAVTEXT AND ... for the first `count` key columns.
std::string equal_columns(const IndexKey& index, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += " AND ";
    text += quote_name(index.columns[i]) + " = " + collated_parameter(i + 1);
  }
  return text;
}

// ("c1", "c2") op (?1 COLLATE KAVTEXT, ?2 COLLATE KAVTEXT). The collation stands on the
// parameters: SQLite uses the index for the range only in that form.
std::string compare_columns(const IndexKey& index, std::size_t count, std::string_view op) {
  std::string left;
  std::string right;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      left += ", ";
      right += ", ";
    }
    left += quote_name(index.columns[i]);
    right += collated_parameter(i + 1);
  }
  return "(" + left + ") " + std::string(op) + " (" + right + ")";
}

// A condition on the key and whether its rows can differ in key: rows of one key come in row id
// order, and SQLite sorts afresh when told to order by a key fixed to one value.
struct Condition {
  std::string text;
  bool one_key;
};

// The key compared with ?1: kavkey("c1", "c2") op ?1.
Condition compare_sort_key(const IndexKey& index, std::string_view op) {
  return {sort_key_of_columns(index.columns) + " " + std::string(op) + " ?1", op == "="};
}

// The rows that meet the condition in index order, or only the first of them.
std::string in_index_order(const IndexKey& index, const Condition& condition, bool first) {
  std::string text = "SELECT _rowid_";
  if (index.on_sort_keys)
    text += ", " + sort_key_of_columns(index.columns);
  else
    for (const auto& column : index.columns) text += ", " + quote_name(column);
  for (const auto& column : index.record_columns) text += ", " + quote_name(column);
  text += " FROM " + quote_name(index.table) + " INDEXED BY " + quote_name(index.object_name);
  if (!condition.text.empty()) text += " WHERE " + condition.text;
  text += " ORDER BY ";
  if (index.on_sort_keys && !condition.one_key) text += sort_key_of_columns(index.columns) + ", ";
  if (!index.on_sort_keys)
    for (const auto& column : index.columns)
      text += quote_name(column) + " COLLATE " + kKavCollation + ", ";
  return text + (first ? "_rowid_ LIMIT 1" : "_rowid_");
}

Condition same_key_after_rowid(const IndexKey& index) {
  if (index.on_sort_keys) return {compare_sort_key(index, "=").text + " AND _rowid_ > ?2", true};
  const std::size_t count = index.columns.size();
  return {equal_columns(index, count) + " AND _rowid_ > " + parameter(count + 1), true};
}

Condition after_key(const IndexKey& index) {
  if (index.on_sort_keys) return compare_sort_key(index, ">");
  return {compare_columns(index, index.columns.size(), ">"), false};
}

// The leading `values` key columns equal to the values: on sort keys, the key of all of them,
// or for fewer values a range from the key of those to its prefix end.
Condition leading_equal(const IndexKey& index, std::size_t values) {
  if (!index.on_sort_keys) return {equal_columns(index, values), false};
  if (values == 0) return {"", false};
  if (values == index.columns.size()) return compare_sort_key(index, "=");
  const std::string key = sort_key_of_columns(index.columns);
  return {key + " >= ?1 AND " + key + " < ?2", false};
}

}  // namespace

std::string index_object_name(std::string_view table, std::string_view index) {
  return std::string(table) + "." + std::string(index);
}

std::string_view index_name_of(std::string_view object_name) {
  const auto dot = object_name.find('.');
  return dot == std::string_view::npos ? object_name : object_name.substr(dot + 1);
}

std::string seek_equal(const IndexKey& index, std::size_t values) {
  return in_index_order(index, leading_equal(index, values), true);
}

std::string all_equal(const IndexKey& index, std::size_t values) {
  return in_index_order(index, leading_equal(index, values), false);
}

std::string seek_at_or_after(const IndexKey& index, std::size_t values) {
  if (values == 0) return in_index_order(index, {"", false}, true);
  if (index.on_sort_keys) return in_index_order(index, compare_sort_key(index, ">="), true);
  return in_index_order(index, {compare_columns(index, values, ">="), false}, true);
}

std::string next_same_key(const IndexKey& index) {
  return in_index_order(index, same_key_after_rowid(index), true);
}

std::string next_larger_key(const IndexKey& index) {
  return in_index_order(index, after_key(index), true);
}

std::string rest_of_same_key(const IndexKey& index) {
  return in_index_order(index, same_key_after_rowid(index), false);
}

std::string rest_after_key(const IndexKey& index) {
  return in_index_order(index, after_key(index), false);
}

std::string select_sort_key(const IndexKey& index) {
  return "SELECT " + sort_key_of_columns(index.columns) + " FROM " + quote_name(index.table) +
         " WHERE _rowid_ = ?1";
}

std::string key_list_records(const IndexKey& index) {
  const std::string condition =
      index.on_sort_keys ? sort_key_of_columns(index.columns, "t") + " = w.value"
                         : column_of(index.columns.front(), "t") + " = " + collated("w.value");
  std::string text = "SELECT w.rowid, t._rowid_";
  for (const auto& column : index.record_columns) text += ", " + column_of(column, "t");
  return text + " FROM " + kTextListTable + "(?1) AS w CROSS JOIN " + quote_name(index.table) +
         " AS t INDEXED BY " + quote_name(index.object_name) + " WHERE " + condition;
}

std::string select_record(std::string_view table, const std::vector<ColumnDef>& columns) {
  return "SELECT " + column_names(columns) + " FROM " + quote_name(table) + " WHERE _rowid_ = ?1";
}

std::string insert_record(std::string_view table, const std::vector<ColumnDef>& columns) {
  std::string values;
  for (std::size_t i = 0; i < columns.size(); ++i) values += (i > 0 ? ", " : "") + parameter(i + 1);
  return "INSERT INTO " + quote_name(table) + " (" + column_names(columns) + ") VALUES (" + values +
         ")";
}

std::string insert_bound_rows(std::string_view table, const std::vector<ColumnDef>& columns) {
  std::string values;
  for (std::size_t i = 0; i < columns.size(); ++i)
    values += (i > 0 ? ", c" : "c") + std::to_string(i);
  return "INSERT INTO " + quote_name(table) + " (" + column_names(columns) + ") SELECT " + values +
         " FROM " + kRowListTable + "(?1)";
}

std::string update_record(std::string_view table, const std::vector<ColumnDef>& columns) {
  std::string text = "UPDATE " + quote_name(table) + " SET ";
  for (std::size_t i = 0; i < columns.size(); ++i)
    text += (i > 0 ? ", " : "") + quote_name(columns[i].name) + " = " + parameter(i + 1);
  return text + " WHERE _rowid_ = " + parameter(columns.size() + 1);
}

std::string delete_record(std::string_view table) {
  return "DELETE FROM " + quote_name(table) + " WHERE _rowid_ = ?1";
}

std::string create_table(std::string_view table, const std::vector<ColumnDef>& columns) {
  std::string text = "CREATE TABLE " + quote_name(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    text += (i > 0 ? ", " : "") + quote_name(columns[i].name) + " CHAR(" +
            std::to_string(columns[i].width) + ")";
  }
  return text + ")";
}

std::string create_index(std::string_view table, std::string_view object_name, bool unique,
                         const std::vector<std::string>& columns) {
  std::string text = unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  return text + quote_name(object_name) + " ON " + quote_name(table) + " (" +
         sort_key_of_columns(columns) + ")";
}

std::string drop_index(std::string_view object_name) {
  return "DROP INDEX " + quote_name(object_name);
}

}  // namespace kav::store
