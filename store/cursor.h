// Positions in a table by its current index: seeks, and moving on in index order, either by a
// fresh search from the position or, within a unit of work, by a walk that stays open.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/layer.h"
#include "store/schema.h"
#include "store/sqlite_handle.h"

namespace kav::store {

struct Table;

// The current index with the key queries prepared for it.
struct CurrentIndex : IndexSchema {
  explicit CurrentIndex(IndexSchema schema);

  // The seeks by the number of key values given, 0 to all.
  std::vector<StatementSlot> seek_equal;
  std::vector<StatementSlot> seek_at_or_after;
  StatementSlot next_same_key;
  StatementSlot next_larger_key;
  // The same searches without a limit, for a walk within a unit of work.
  StatementSlot rest_of_same_key;
  StatementSlot rest_after_key;
  // The sort key of a record by its row id, on an index on sort keys.
  StatementSlot select_sort_key;
};

// The current record: its row id and its key values in the current index, as stored. Moving
// on searches from these afresh, so no statement stays open between calls.
struct Position {
  std::int64_t rowid = 0;
  std::vector<std::optional<std::string>> keys;
  // The record as the key query read it, and its file's serial at that moment.
  std::string record;
  std::uint64_t serial = 0;
};

// The first record in the table's current index whose leading key columns equal the values
// (or are at or after them) becomes current; none is current when there is no such record.
// Key values are code page 850, each cut to its column's width.
void seek(Table& table, const std::vector<std::string>& keys, bool equal);

// Reads the next record in index order after the position into the spare position; false
// when there is none.
bool read_next(Table& table);

// As read_next, by stepping the table's walk, which a first move after a seek or a write
// starts. Every table open under another number shares the walk's statement when it has the
// same table and index: its walk ends.
bool walk_next(Table& table, std::map<int, Table>& tables);

// After the current record was updated from `record`: the position's key values as the record
// now has them. A key column the layout lacks was not written and keeps its value.
void keys_after_update(Table& table, std::span<const char> record);

// Makes the spare position, just read, the current one; the old one becomes the spare.
void take_spare(Table& table);

}  // namespace kav::store
