// The pack tool's work on one database file: a backup beside it, then compaction in place.
#pragma once

#include <ostream>
#include <string>

namespace kav::tools {

// The backup's name: the file name's stem in lower case with ".bak", in the file's folder
// ("KAV.DBZ" gives "kav.bak").
std::string backup_name(const std::string& file);

// Writes the backup through SQLite's backup interface, then compacts the file with VACUUM in
// place (the same file, so a program holding it open sees the result). Reports the sizes
// before and after. The exit status: 0 when packed, 1 otherwise; the file is never compacted
// without a complete backup.
int pack_file(const std::string& file, std::ostream& report);

}  // namespace kav::tools
