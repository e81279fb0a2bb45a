// Whole-database operations the maintenance tools share.
#pragma once

#include <string>
#include <vector>

#include "store/sqlite_handle.h"

namespace kav::tools {

// PRAGMA integrity_check: empty when the file is sound, else SQLite's findings. Failure when
// the check cannot run at all because the file is locked; any other failure is one finding.
std::vector<std::string> integrity_problems(store::Connection& db);

// Copies every page of `from` into `to` through SQLite's backup interface, keeping the
// destination file itself (its inode) and replacing its whole content in one transaction.
void copy_database(store::Connection& from, store::Connection& to);

// The file's bytes as they are on the disk, read through SQLite's own handle of it: another
// handle of the file, once closed, would drop the locks the process holds on it.
std::string file_bytes(store::Connection& db);

// The bytes of the write-ahead log beside a file in WAL mode, read through SQLite's own handle
// of it once a read has opened it; empty when the file (whose bytes file_bytes gave) is not in
// WAL mode or has no log open. The committed changes a crash left in the log are part of the
// file as SQLite reads it.
std::string log_bytes(store::Connection& db, const std::string& main_bytes);

}  // namespace kav::tools
