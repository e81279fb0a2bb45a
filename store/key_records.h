// Every record of one key of the current index, read by one search that runs to its end: a
// lookup of many keys pays one statement for each, where a seek and a walk pay three.
#pragma once

#include <string>
#include <vector>

#include "store/cursor.h"
#include "store/layer.h"
#include "store/sqlite_handle.h"

namespace kav::store {

// The searches of one index, made again when the current index is another.
struct KeyRecordsQuery {
  std::string object_name;
  StatementSlot statement = StatementSlot();
  StatementSlot list_statement = StatementSlot();
};

// Appends to `records` every record whose key equals the values, one value for each key
// column (code page 850, cut to its column's width), in row id order: the records a seek and
// the moves on within the key would give.
void read_key_records(KeyRecordsQuery& query, const CurrentIndex& index, const CursorScope& scope,
                      const std::vector<std::string>& keys, std::string& records);

// For each of many keys of an index of one key column, the records read_key_records gives it,
// by one search of the whole list: `records` holds as many texts as there are keys, the i-th
// the records of keys[i]. A lookup of thousands of keys then starts one statement, not one
// for each key.
void read_key_list_records(KeyRecordsQuery& query, const CurrentIndex& index,
                           const CursorScope& scope, const std::vector<std::string>& keys,
                           std::vector<std::string>& records);

}  // namespace kav::store
