// Copying what can still be read out of a damaged database into a fresh one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/sqlite_handle.h"
#include "tools/schema_copy.h"

namespace kav::tools {

// What the copy of one table kept and lost.
struct TableSalvage {
  std::string table;
  std::int64_t kept = 0;
  // Rows an undamaged index still lists that could not be read; -1 when no index could be
  // read to the end, so the loss cannot be counted.
  std::int64_t lost = 0;
  bool damaged = false;  // some read of the table failed
};

struct Salvage {
  std::vector<TableSalvage> tables;
  std::vector<std::string> left_out;  // what of the schema was not made again, and why
};

// Makes the schema of `from` in the empty `to` (see schema_copy.h), copies every row of every
// table that can still be read, then makes the indexes. Rows are read in ranges of row ids
// that are halved around damaged pages down to lookups of single row ids, so every row that a
// lookup by its row id still finds is kept; row ids the indexes list are looked up as well.
// Failure when the schema itself cannot be read or made.
Salvage salvage_rows(store::Connection& from, store::Connection& to);

}  // namespace kav::tools
