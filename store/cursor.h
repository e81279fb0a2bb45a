// Positions in a table by its current index: seeks, and moving on in index order, either by a
// fresh search from the position or, within a unit of work, by a walk that stays open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/schema.h"
#include "store/sqlite_handle.h"
#include "store/stored_field.h"

namespace kav::store {

// The current index with the key queries prepared for it.
struct CurrentIndex : IndexSchema {
  explicit CurrentIndex(IndexSchema schema);

  // The seeks by the number of key values given, 0 to all.
  std::vector<StatementSlot> seek_equal;
  std::vector<StatementSlot> seek_at_or_after;
  // Every record of the leading key values, by the number of them.
  std::vector<StatementSlot> all_equal;
  StatementSlot next_same_key;
  StatementSlot next_larger_key;
  // The same searches without a limit, for a walk within a unit of work.
  StatementSlot rest_of_same_key;
  StatementSlot rest_after_key;
  // The sort key of a record by its row id, on an index on sort keys.
  StatementSlot select_sort_key;
  // The records of each of a list of keys, on an index of one key column.
  StatementSlot key_list;
};

// The current record: its row id and its key values in the current index, as stored. Outside a
// unit of work moving on searches from these afresh, so no statement stays open between calls;
// within one it steps the cursor's walk, which starts from them.
struct Position {
  std::int64_t rowid = 0;
  std::vector<std::optional<std::string>> keys;
  // The record as the key query read it, and its file's serial at that moment.
  std::string record;
  std::uint64_t serial = 0;
};

// Where one table number stands in its table.
struct Cursor {
  std::optional<CurrentIndex> index;
  std::optional<Position> position;
  // The next position while a key query reads it; kept to reuse its storage.
  Position spare;
  // Within a unit of work, the search that moving on steps through: first the rest of the
  // position's key, then every larger key. Dropped at any write to the file and at the end of
  // the unit, so that outside a unit no statement stays open between calls.
  std::unique_ptr<Query> walk;
  bool walk_after_key = false;
};

// What a cursor reads through: its table's file, whose serial is now `serial`, and the shape
// of the table's records.
struct CursorScope {
  Connection& connection;
  const RecordShape& shape;
  std::uint64_t serial;
};

// A key value of the index's key column `column` as stored: code page 850, cut to the
// column's width.
std::string stored_key_value(const IndexSchema& index, std::size_t column, std::string_view value);

// The values bound to a seek's statement for the key values given: each cut to its column's
// width in its stored form, or on sort keys their one key (and its prefix end, for an equal
// seek of fewer values than key columns).
std::vector<std::string> seek_values(const CurrentIndex& index,
                                     const std::vector<std::string>& keys, bool equal);

// The first record in the current index whose leading key columns equal the values (or are at
// or after them) becomes current; none is current when there is no such record. Key values are
// code page 850, each cut to its column's width.
void seek(Cursor& cursor, const CursorScope& scope, const std::vector<std::string>& keys,
          bool equal);

// Reads the next record in index order after the position into the spare position; false
// when there is none.
bool read_next(Cursor& cursor, const CursorScope& scope);

// As read_next, by stepping the cursor's walk, which a first move after a seek or a write
// starts. A walk's prepared statement is shared by every cursor on the same table and index:
// `end_walks_on` is called with it when a walk starts, to end the other cursors' walks on it.
bool walk_next(Cursor& cursor, const CursorScope& scope,
               const std::function<void(sqlite3_stmt*)>& end_walks_on);

// After the current record was updated from `record`: the position's key values as the record
// now has them. A key column the layout lacks was not written and keeps its value.
void keys_after_update(Cursor& cursor, const CursorScope& scope, std::span<const char> record);

// Makes the spare position, just read, the current one; the old one becomes the spare.
void take_spare(Cursor& cursor);

}  // namespace kav::store
