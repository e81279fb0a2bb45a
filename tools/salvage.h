// Copying what can still be read out of a damaged database into a fresh one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tool_database.h"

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

// Builds the schema of `from` in the empty `to`, copies every readable row of every table
// (walking by row id around damaged pages, and looking up the row ids the indexes still list),
// then creates the indexes, views and triggers. Throws ToolError when the schema itself
// cannot be read or rebuilt.
std::vector<TableSalvage> salvage_rows(ToolDatabase& from, ToolDatabase& to);

}  // namespace kav::tools
