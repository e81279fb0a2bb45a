#include "store/store_queries.h"

#include "store/collation.h"
#include "store/store_names.h"

namespace kav::store {

namespace {

std::string parameter(std::size_t number) {
  return "?" + std::to_string(number);
}

std::string collated_parameter(std::size_t number) {
  return parameter(number) + " COLLATE " + kKavCollation;
}

// "c1" = ?1 COLLATE KAVTEXT AND ... for the first `count` key columns.
std::string equal_keys(const IndexKey& index, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += " AND ";
    text += quote_name(index.columns[i]) + " = " + collated_parameter(i + 1);
  }
  return text;
}

// ("c1", "c2") op (?1 COLLATE KAVTEXT, ?2 COLLATE KAVTEXT). The collation stands on the
// parameters: SQLite uses the index for the range only in that form.
std::string compare_keys(const IndexKey& index, std::size_t count, std::string_view op) {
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

// The rows that meet the condition in index order, or only the first of them.
std::string in_index_order(const IndexKey& index, const std::string& condition, bool first) {
  std::string text = "SELECT _rowid_";
  for (const auto& column : index.columns) text += ", " + quote_name(column);
  for (const auto& column : index.record_columns) text += ", " + quote_name(column);
  text += " FROM " + quote_name(index.table) + " INDEXED BY " + quote_name(index.object_name);
  if (!condition.empty()) text += " WHERE " + condition;
  text += " ORDER BY ";
  for (const auto& column : index.columns)
    text += quote_name(column) + " COLLATE " + kKavCollation + ", ";
  return text + (first ? "_rowid_ LIMIT 1" : "_rowid_");
}

std::string first_in_index(const IndexKey& index, const std::string& condition) {
  return in_index_order(index, condition, true);
}

std::string same_key_after_rowid(const IndexKey& index) {
  const std::size_t count = index.columns.size();
  return equal_keys(index, count) + " AND _rowid_ > " + parameter(count + 1);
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
  return first_in_index(index, equal_keys(index, values));
}

std::string seek_at_or_after(const IndexKey& index, std::size_t values) {
  return first_in_index(index, values == 0 ? std::string() : compare_keys(index, values, ">="));
}

std::string next_same_key(const IndexKey& index) {
  return first_in_index(index, same_key_after_rowid(index));
}

std::string next_larger_key(const IndexKey& index) {
  return first_in_index(index, compare_keys(index, index.columns.size(), ">"));
}

std::string rest_of_same_key(const IndexKey& index) {
  return in_index_order(index, same_key_after_rowid(index), false);
}

std::string rest_after_key(const IndexKey& index) {
  return in_index_order(index, compare_keys(index, index.columns.size(), ">"), false);
}

std::string select_record(std::string_view table, const std::vector<std::string>& columns) {
  std::string text = "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i)
    text += (i > 0 ? ", " : "") + quote_name(columns[i]);
  return text + " FROM " + quote_name(table) + " WHERE _rowid_ = ?1";
}

std::string insert_record(std::string_view table, const std::vector<ColumnDef>& columns) {
  std::string names;
  std::string values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i > 0 ? ", " : "") + quote_name(columns[i].name);
    values += (i > 0 ? ", " : "") + parameter(i + 1);
  }
  return "INSERT INTO " + quote_name(table) + " (" + names + ") VALUES (" + values + ")";
}

std::string update_record(std::string_view table, const std::vector<ColumnDef>& columns) {
  std::string text = "UPDATE " + quote_name(table) + " SET ";
  for (std::size_t i = 0; i < columns.size(); ++i)
    text += (i > 0 ? ", " : "") + quote_name(columns[i].name) + " = " + parameter(i + 1);
  return text + " WHERE _rowid_ = " + parameter(columns.size() + 1);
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
  text += quote_name(object_name) + " ON " + quote_name(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i)
    text += (i > 0 ? ", " : "") + quote_name(columns[i]) + " COLLATE " + kKavCollation;
  return text + ")";
}

std::string drop_index(std::string_view object_name) {
  return "DROP INDEX " + quote_name(object_name);
}

}  // namespace kav::store
