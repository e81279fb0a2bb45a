// What the SQL tables over the program's own values share (kavlist, kavrows): eponymous, usable
// only from a statement's own text, with no rows but those bound to them as a pointer. Each
// table gives its declaration, its plan and its reading; this gives the rest of the module.
#pragma once

#include <sqlite3.h>

#include <new>

namespace kav::store {

// Declares the table's columns on `db` and gives it its (empty) vtab; an SQLite result code.
inline int declare_bound_table(sqlite3* db, const char* declaration, sqlite3_vtab** table) {
  const int rc = sqlite3_declare_vtab(db, declaration);
  if (rc != SQLITE_OK) return rc;
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (*table == nullptr) return SQLITE_NOMEM;
  **table = sqlite3_vtab{};
  return SQLITE_OK;
}

// The calls that differ from one table to another.
struct BoundTableCalls {
  int (*connect)(sqlite3*, void*, int, const char* const*, sqlite3_vtab**, char**);
  int (*best_index)(sqlite3_vtab*, sqlite3_index_info*);
  int (*filter)(sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**);
  int (*next)(sqlite3_vtab_cursor*);
  int (*eof)(sqlite3_vtab_cursor*);
  int (*column)(sqlite3_vtab_cursor*, sqlite3_context*, int);
  int (*rowid)(sqlite3_vtab_cursor*, sqlite3_int64*);
};

// The module of a table whose cursor is a `Cursor`, a struct that begins with its
// sqlite3_vtab_cursor `base`. Eponymous only: without xCreate no CREATE VIRTUAL TABLE makes one.
template <typename Cursor>
sqlite3_module bound_table_module(const BoundTableCalls& calls) {
  sqlite3_module module{};
  module.xConnect = calls.connect;
  module.xBestIndex = calls.best_index;
  module.xDisconnect = [](sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
  };
  module.xDestroy = module.xDisconnect;
  module.xOpen = [](sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    auto* made = new (std::nothrow) Cursor();
    if (made == nullptr) return SQLITE_NOMEM;
    *cursor = &made->base;
    return SQLITE_OK;
  };
  module.xClose = [](sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
  };
  module.xFilter = calls.filter;
  module.xNext = calls.next;
  module.xEof = calls.eof;
  module.xColumn = calls.column;
  module.xRowid = calls.rowid;
  return module;
}

}  // namespace kav::store
