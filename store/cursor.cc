#include "store/cursor.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "store/open_table.h"
#include "store/sort_key.h"
#include "store/store_queries.h"
#include "store/stored_field.h"

namespace kav::store {

namespace {

// The position a key query's row gives: row id first, then the key columns, then the record.
// Read into storage of an earlier position, so that a walk allocates nothing per record.
void read_position(Position& position, const Query& query, const Table& table,
                   std::uint64_t serial) {
  position.rowid = query.integer(0);
  const std::size_t key_count = key_values(table.index->key);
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
  position.record.resize(table.record_size);
  put_stored_record(position.record, table, query, static_cast<int>(1 + key_count));
  position.serial = serial;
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
void start_walk(Table& t, bool after_key, std::map<int, Table>& tables) {
  CurrentIndex& index = *t.index;
  const Position& from = *t.position;
  check_keys(from);
  t.walk.reset();
  auto walk = std::make_unique<Query>(t.connection(),
                                      after_key ? index.rest_after_key : index.rest_of_same_key);
  // Numbers on one table and index share the prepared statement: the other number's walk
  // ends, and its next move starts it again from its own position.
  for (auto& [number, other] : tables) {
    if (other.walk && other.walk->statement() == walk->statement()) other.walk.reset();
  }
  const std::size_t count = from.keys.size();
  for (std::size_t i = 0; i < count; ++i) walk->bind_text(static_cast<int>(i + 1), *from.keys[i]);
  if (!after_key) walk->bind_int64(static_cast<int>(count + 1), from.rowid);
  t.walk = std::move(walk);
  t.walk_after_key = after_key;
}

}  // namespace

CurrentIndex::CurrentIndex(IndexSchema schema) : IndexSchema(std::move(schema)) {
  for (std::size_t values = 0; values <= key.columns.size(); ++values) {
    seek_equal.emplace_back(store::seek_equal(key, values));
    seek_at_or_after.emplace_back(store::seek_at_or_after(key, values));
  }
  next_same_key = StatementSlot(store::next_same_key(key));
  next_larger_key = StatementSlot(store::next_larger_key(key));
  rest_of_same_key = StatementSlot(store::rest_of_same_key(key));
  rest_after_key = StatementSlot(store::rest_after_key(key));
  if (key.on_sort_keys) select_sort_key = StatementSlot(store::select_sort_key(key));
}

void seek(Table& t, const std::vector<std::string>& keys, bool equal) {
  const CurrentIndex& index = *t.index;
  if (keys.size() > index.key.columns.size()) throw Failure("More key values than key columns");
  t.walk.reset();
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    values.push_back(stored_form(std::string_view(keys[i]).substr(0, index.widths[i])));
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
  Query query(t.connection(),
              equal ? t.index->seek_equal[keys.size()] : t.index->seek_at_or_after[keys.size()]);
  for (std::size_t i = 0; i < values.size(); ++i)
    query.bind_text_in_place(static_cast<int>(i + 1), values[i]);
  if (query.next_row()) {
    read_position(t.spare, query, t, t.file->serial);
    take_spare(t);
  } else {
    t.position.reset();
  }
}

// The key values are bound where the position holds them.
bool read_next(Table& t) {
  CurrentIndex& index = *t.index;
  const Position& from = *t.position;
  const std::size_t count = from.keys.size();
  check_keys(from);
  {
    Query query(t.connection(), index.next_same_key);
    for (std::size_t i = 0; i < count; ++i)
      query.bind_text_in_place(static_cast<int>(i + 1), *from.keys[i]);
    query.bind_int64(static_cast<int>(count + 1), from.rowid);
    if (query.next_row()) {
      read_position(t.spare, query, t, t.file->serial);
      return true;
    }
  }
  Query query(t.connection(), index.next_larger_key);
  for (std::size_t i = 0; i < count; ++i)
    query.bind_text_in_place(static_cast<int>(i + 1), *from.keys[i]);
  if (!query.next_row()) return false;
  read_position(t.spare, query, t, t.file->serial);
  return true;
}

bool walk_next(Table& t, std::map<int, Table>& tables) {
  try {
    if (!t.walk) start_walk(t, false, tables);
    while (!t.walk->next_row()) {
      if (t.walk_after_key) {
        t.walk.reset();
        return false;
      }
      start_walk(t, true, tables);
    }
    read_position(t.spare, *t.walk, t, t.file->serial);
    return true;
  } catch (const Failure&) {
    t.walk.reset();
    throw;
  }
}

void keys_after_update(Table& t, std::span<const char> record) {
  CurrentIndex& index = *t.index;
  Position& position = *t.position;
  if (!index.key.on_sort_keys) {
    for (std::size_t i = 0; i < index.key.columns.size(); ++i) {
      const std::size_t column = index.layout_columns[i];
      if (column != kNotInLayout) position.keys[i] = stored_form(t.field(record, column));
    }
    return;
  }
  const bool all_in_layout = std::find(index.layout_columns.begin(), index.layout_columns.end(),
                                       kNotInLayout) == index.layout_columns.end();
  if (!all_in_layout) {
    // The key has a value the record does not hold: as the file has it now.
    Query query(t.connection(), index.select_sort_key);
    query.bind_int64(1, position.rowid);
    if (query.next_row() && !query.is_null(0))
      position.keys[0] = std::string(query.text(0));
    else
      position.keys[0].reset();
    return;
  }
  std::string key;
  for (const std::size_t column : index.layout_columns)
    append_sort_key_of_stored(stored_form(t.field(record, column)), key);
  position.keys[0] = std::move(key);
}

void take_spare(Table& t) {
  if (t.position)
    std::swap(*t.position, t.spare);
  else
    t.position = std::move(t.spare);
}

}  // namespace kav::store
