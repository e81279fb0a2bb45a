// kavtext: the text order of the KAV database files as a loadable SQLite extension. The indexes
// of KAV.DBZ and TAX.DBZ are on kavkey(column), the sort key of the text order (those of older
// files name the collation KAVTEXT); with this loaded, sqlite3 and other SQLite tools can count,
// check and write those tables. Registers the same collation and function the programs use.
#include "tools/sqlite_extension/extension_api.h"

SQLITE_EXTENSION_INIT1

#include "store/collation.h"
#include "store/sort_key.h"

extern "C" int sqlite3_kavtext_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  const int result = kav::store::register_text_order(db);
  if (result != SQLITE_OK)
    *error = sqlite3_mprintf("cannot register collation %s and function %s",
                             kav::store::kKavCollation, kav::store::kSortKeyFunction);
  return result;
}
