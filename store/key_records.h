// Every record of one key of the current index, or of its leading key columns, read by one
// search that runs to its end, where a seek and the moves on pay a statement or two for each
// record; and the records of each of a list of keys by one search of the whole list.
#pragma once

#include <string>
#include <vector>

#include "store/cursor.h"
#include "store/sqlite_handle.h"

namespace kav::store {

// Appends to `records` every record whose leading key columns equal the values (code page 850,
// each cut to its column's width; as many as key columns or fewer), in index order (rows of
// one key in row id order): the records a seek and the moves on while they match would give.
void read_key_records(CurrentIndex& index, const CursorScope& scope,
                      const std::vector<std::string>& keys, std::string& records);

// For each of many keys of an index of one key column, the records read_key_records gives it,
// by one search of the whole list: `records` holds as many texts as there are keys, the i-th
// the records of keys[i]. A lookup of thousands of keys then starts one statement, not one
// for each key.
void read_key_list_records(CurrentIndex& index, const CursorScope& scope,
                           const std::vector<std::string>& keys, std::vector<std::string>& records);

}  // namespace kav::store
