#include "store/key_records.h"

#include "common/failure.h"
#include "store/collation.h"
#include "store/sort_key.h"
#include "store/store_names.h"
#include "store/stored_field.h"

namespace kav::store {

namespace {

// The record columns of the rows of one key in index order: rows of one key stand in row id
// order, which SQLite then reads without sorting.
std::string key_records_sql(const CurrentIndex& index) {
  const IndexKey& key = index.key;
  std::string text = "SELECT ";
  for (std::size_t i = 0; i < key.record_columns.size(); ++i)
    text += (i > 0 ? ", " : "") + quote_name(key.record_columns[i]);
  text +=
      " FROM " + quote_name(key.table) + " INDEXED BY " + quote_name(key.object_name) + " WHERE ";
  if (key.on_sort_keys) {
    text += std::string(kSortKeyFunction) + "(";
    for (std::size_t i = 0; i < key.columns.size(); ++i)
      text += (i > 0 ? ", " : "") + quote_name(key.columns[i]);
    text += ") = ?1";
  } else {
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
      text += (i > 0 ? " AND " : "") + quote_name(key.columns[i]) + " = ?" + std::to_string(i + 1) +
              " COLLATE " + kKavCollation;
    }
  }
  return text + " ORDER BY _rowid_";
}

}  // namespace

void read_key_records(KeyRecordsQuery& query, const CurrentIndex& index, const CursorScope& scope,
                      const std::vector<std::string>& keys, std::string& records) {
  if (keys.size() != index.key.columns.size())
    throw Failure("A key value is needed for every key column");
  if (query.object_name != index.key.object_name || query.statement.sql().empty()) {
    query.object_name = index.key.object_name;
    query.statement = StatementSlot(key_records_sql(index));
  }
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    values.push_back(stored_form(std::string_view(keys[i]).substr(0, index.widths[i])));
  if (index.key.on_sort_keys) {
    std::string key;
    for (const auto& value : values) append_sort_key_of_stored(value, key);
    values.assign(1, std::move(key));
  }
  Query search(scope.connection, query.statement);
  for (std::size_t i = 0; i < values.size(); ++i)
    search.bind_text_in_place(static_cast<int>(i + 1), values[i]);
  while (search.next_row()) {
    const std::size_t start = records.size();
    records.resize(start + scope.shape.size);
    put_stored_record(std::span<char>(records).subspan(start, scope.shape.size), scope.shape,
                      search, 0);
  }
}

}  // namespace kav::store
