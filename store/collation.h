// The text order as an SQLite collation. Every index of the table store names it on its key
// columns, so an index keeps its keys in the order seeks and compare_text expect. A plain
// function, so the same registration also serves the loadable extension for other tools.
#pragma once

#include "store/layer.h"

struct sqlite3;

namespace kav::store {

// The collation's name in index definitions.
inline constexpr const char kKavCollation[] = "KAVTEXT";

// Registers the collation on a connection; an SQLite result code (SQLITE_OK when done).
int register_kav_collation(sqlite3* db);

}  // namespace kav::store
