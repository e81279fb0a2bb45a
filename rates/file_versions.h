// The shape of our tables in TAX.DBZ by the file's version, SQLite's `PRAGMA user_version`: a
// file of version N holds each of our tables (own_tables.h) either not at all or in the shape
// of version N, so that every query is written in one form. Version 0 is every file made
// before versions were kept, in any of the shapes we made then, and a file as kavgen makes it.
// A numbered step brings a file from the version before it to its own; the steps run at open,
// under the write lock, in one unit of work with the stamp of the version they reach. The
// location file (KAVinfo) and TAXinfo are the store's, never changed by a step.
#pragma once

#include "store/table_store.h"

namespace kav::rates {

// The version this program makes and reads.
inline constexpr int kTaxFileVersion = 4;

// The file's version; 0 for one made before versions were kept.
int tax_file_version(store::TableStore& store, int tax_table);

// Inside a unit of work that writes: a file of an older version is brought up to this one, its
// tables first checked to be in a shape we made (a foreign one is refused, nothing written).
// A file of a newer version than this program's is refused.
void bring_up_to_date(store::TableStore& store, int tax_table);

// Stamps this program's version, by whoever makes one of our tables: a file that held none is
// of every version.
void stamp_tax_file_version(store::TableStore& store, int tax_table);

// At open. A file of this version is left as it is, and so is one of none of our tables. A
// file of a newer version is refused. A durable file of an older one is brought up to date,
// in the open unit of work or in one of its own. A read-only file is never written, so one of
// an older version that holds our tables is refused, naming how to bring it up to date.
void open_tax_file_version(store::TableStore& store, int tax_table, store::FileMode mode);

}  // namespace kav::rates
