// The text order as an SQLite collation. Indexes of files made before the sort key function
// name it on their key columns, so such an index keeps its keys in the order seeks and
// compare_text expect. A plain function, so the same registration also serves the loadable
// extension for other tools.
#pragma once

struct sqlite3;

namespace kav::store {

// The collation's name in index definitions.
inline constexpr const char kKavCollation[] = "KAVTEXT";

// Registers the text order on a connection: the collation and the sort key function of the
// indexes (store/sort_key.h); an SQLite result code (SQLITE_OK when done).
int register_text_order(sqlite3* db);

}  // namespace kav::store
