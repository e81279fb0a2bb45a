#include "store/cursor.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "store/sort_key.h"
#include "store/store_queries.h"

namespace kav::store {

namespace {

// The position a key query's row gives: row id first, then the key columns, then the record.
// Read into storage of an earlier position, so that a walk allocates nothing per record.
void read_position(Position& position, const Query& query, const CurrentIndex& index,
                   const CursorScope& scope) {
  position.rowid = query.integer(0);
  const std::size_t key_count = key_values(index.key);
  position.keys.resize(key_count);
  for (std::size_t i = 0; i < key_count; ++i) {
    const int column = static_cast<int>(i + 1);
    if (query.is_null(column))
      position.keys[i].reset();
    else if (position.keys[i])
      position.keys[i]->assign(query.text(column));
    else
      position.keys[i].emplace(query.text(column));
  }
  position.record.resize(scope.shape.size);
  put_stored_record(position.record, scope.shape, query, static_cast<int>(1 + key_count));
  position.serial = scope.serial;
}

// The store never writes a missing value; another program did, and SQL comparisons cannot
// step past it.
void check_keys(const Position& from) {
  for (const auto& key : from.keys) {
    if (!key) throw Failure("Key column without a value");
  }
}

// Starts the walk's next search from the position: its key values are copied, as the
// position moves on while the search stays open.
void start_walk(Cursor& cursor, const CursorScope& scope, bool after_key,
                const std::function<void(sqlite3_stmt*)>& end_walks_on) {
  CurrentIndex& index = *cursor.index;
  const Position& from = *cursor.position;
  check_keys(from);
  cursor.walk.reset();
  auto walk = std::make_unique<Query>(scope.connection,
                                      after_key ? index.rest_after_key : index.rest_of_same_key);
  // The other cursor's next move starts its walk again from its own position.
  end_walks_on(walk->statement());
  const std::size_t count = from.keys.size();
  for (std::size_t i = 0; i < count; ++i) walk->bind_text(static_cast<int>(i + 1), *from.keys[i]);
  if (!after_key) walk->bind_int64(static_cast<int>(count + 1), from.rowid);
  cursor.walk = std::move(walk);
  cursor.walk_after_key = after_key;
}

}  // namespace

CurrentIndex::CurrentIndex(IndexSchema schema) : IndexSchema(std::move(schema)) {
  for (std::size_t values = 0; values <= key.columns.size(); ++values) {
    seek_equal.emplace_back(store::seek_equal(key, values));
    seek_at_or_after.emplace_back(store::seek_at_or_after(key, values));
    all_equal.emplace_back(store::all_equal(key, values));
  }
  next_same_key = StatementSlot(store::next_same_key(key));
  next_larger_key = StatementSlot(store::next_larger_key(key));
  rest_of_same_key = StatementSlot(store::rest_of_same_key(key));
  rest_after_key = StatementSlot(store::rest_after_key(key));
  if (key.on_sort_keys) select_sort_key = StatementSlot(store::select_sort_key(key));
  if (key.columns.size() == 1) key_list = StatementSlot(store::key_list_records(key));
}

std::string stored_key_value(const IndexSchema& index, std::size_t column, std::string_view value) {
  return stored_form(value.substr(0, index.widths[column]));
}

std::vector<std::string> seek_values(const CurrentIndex& index,
                                     const std::vector<std::string>& keys, bool equal) {
  if (keys.size() > index.key.columns.size()) throw Failure("More key values than key columns");
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    values.push_back(stored_key_value(index, i, keys[i]));
  if (index.key.on_sort_keys && !values.empty()) {
    // One key of the values; a range of keys for fewer values than key columns.
    std::string key;
    for (const auto& value : values) append_sort_key_of_stored(value, key);
    values.assign(1, key);
    if (equal && keys.size() < index.key.columns.size()) {
      make_prefix_end(key);
      values.push_back(std::move(key));
    }
  }
  return values;
}

void seek(Cursor& cursor, const CursorScope& scope, const std::vector<std::string>& keys,
          bool equal) {
  CurrentIndex& index = *cursor.index;
  const std::vector<std::string> values = seek_values(index, keys, equal);
  cursor.walk.reset();
  Query query(scope.connection,
              equal ? index.seek_equal[keys.size()] : index.seek_at_or_after[keys.size()]);
  for (std::size_t i = 0; i < values.size(); ++i)
    query.bind_text_in_place(static_cast<int>(i + 1), values[i]);
  if (query.next_row()) {
    read_position(cursor.spare, query, index, scope);
    take_spare(cursor);
  } else {
    cursor.position.reset();
  }
}

// The key values are bound where the position holds them.
bool read_next(Cursor& cursor, const CursorScope& scope) {
  CurrentIndex& index = *cursor.index;
  const Position& from = *cursor.position;
  const std::size_t count = from.keys.size();
  check_keys(from);
  {
    Query query(scope.connection, index.next_same_key);
    for (std::size_t i = 0; i < count; ++i)
      query.bind_text_in_place(static_cast<int>(i + 1), *from.keys[i]);
    query.bind_int64(static_cast<int>(count + 1), from.rowid);
    if (query.next_row()) {
      read_position(cursor.spare, query, index, scope);
      return true;
    }
  }
  Query query(scope.connection, index.next_larger_key);
  for (std::size_t i = 0; i < count; ++i)
    query.bind_text_in_place(static_cast<int>(i + 1), *from.keys[i]);
  if (!query.next_row()) return false;
  read_position(cursor.spare, query, index, scope);
  return true;
}

bool walk_next(Cursor& cursor, const CursorScope& scope,
               const std::function<void(sqlite3_stmt*)>& end_walks_on) {
  try {
    if (!cursor.walk) start_walk(cursor, scope, false, end_walks_on);
    while (!cursor.walk->next_row()) {
      if (cursor.walk_after_key) {
        cursor.walk.reset();
        return false;
      }
      start_walk(cursor, scope, true, end_walks_on);
    }
    read_position(cursor.spare, *cursor.walk, *cursor.index, scope);
    return true;
  } catch (const Failure&) {
    cursor.walk.reset();
    throw;
  }
}

void keys_after_update(Cursor& cursor, const CursorScope& scope, std::span<const char> record) {
  CurrentIndex& index = *cursor.index;
  Position& position = *cursor.position;
  if (!index.key.on_sort_keys) {
    for (std::size_t i = 0; i < index.key.columns.size(); ++i) {
      const std::size_t column = index.layout_columns[i];
      if (column != kNotInLayout) position.keys[i] = stored_form(scope.shape.field(record, column));
    }
    return;
  }
  const bool all_in_layout = std::find(index.layout_columns.begin(), index.layout_columns.end(),
                                       kNotInLayout) == index.layout_columns.end();
  if (!all_in_layout) {
    // The key has a value the record does not hold: as the file has it now.
    Query query(scope.connection, index.select_sort_key);
    query.bind_int64(1, position.rowid);
    if (query.next_row() && !query.is_null(0))
      position.keys[0] = std::string(query.text(0));
    else
      position.keys[0].reset();
    return;
  }
  std::string key;
  for (const std::size_t column : index.layout_columns)
    append_sort_key_of_stored(stored_form(scope.shape.field(record, column)), key);
  position.keys[0] = std::move(key);
}

void take_spare(Cursor& cursor) {
  if (cursor.position)
    std::swap(*cursor.position, cursor.spare);
  else
    cursor.position = std::move(cursor.spare);
}

}  // namespace kav::store
