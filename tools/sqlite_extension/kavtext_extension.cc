// kavtext: the text order of the KAV database files as a loadable SQLite extension. Every index
// of KAV.DBZ and TAX.DBZ names the collation KAVTEXT; with this loaded, sqlite3 and other SQLite
// tools can count, check and write those tables. Registers the same collation the programs use.
#include "tools/sqlite_extension/extension_api.h"

SQLITE_EXTENSION_INIT1

#include "store/collation.h"

extern "C" int sqlite3_kavtext_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  const int result = kav::store::register_kav_collation(db);
  if (result != SQLITE_OK)
    *error = sqlite3_mprintf("cannot register collation %s", kav::store::kKavCollation);
  return result;
}
