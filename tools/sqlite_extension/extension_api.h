// Included first in every file of the extension (the build forces it on the shared collation
// source too): SQLite calls then go through the routines the loading program hands over, so
// the extension works in any program that loads it, whichever SQLite that program carries.
#pragma once

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3
