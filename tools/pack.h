// The pack tool's work on one database file: a backup beside it, then compaction in place.
#pragma once

#include <ostream>
#include <string>

namespace kav::tools {

// Writes the backup (side_files.h: made afresh, never through a link, renamed into place when
// complete) through SQLite's backup interface, then compacts the file with VACUUM in place
// (the same file, so a program holding it open sees the result; its journal mode stays).
// Reports the sizes before and after. The exit status: 0 when packed, 1 otherwise; the file is
// never compacted without a complete backup, and an old backup that is not a plain database
// file of ours stops the pack before anything is written.
int pack_file(const std::string& file, std::ostream& report);

}  // namespace kav::tools
