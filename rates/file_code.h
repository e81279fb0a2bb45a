// The code another program may have left in a file of ours: triggers and views. No connection
// of the system runs it (store/sqlite_handle.h); it is named so that the rate keeper knows.
#pragma once

#include <string>
#include <vector>

#include "store/table_store.h"

namespace kav::rates {

// The triggers and views of the file where table `table` is open, "trigger Stamp on TAXinfo"
// or "view Recent", their names quoted as outside input; empty when it holds none.
std::vector<std::string> unrun_code(store::TableStore& store, int table);

}  // namespace kav::rates
