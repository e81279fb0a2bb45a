// The repair tool's work on one database file: check it, rebuild its indexes and, when damage
// remains, salvage every row that can still be read into a fresh copy of the file.
#pragma once

#include <ostream>
#include <string>

namespace kav::tools {

// Repairs the file in place (the same file, so a program holding it open sees the result),
// holding its write lock from the first read to the end, so that no other program's work can
// be written in between and lost. A damaged file is first kept as it was beside it (side_files.h:
// "kav.dmg"). Writes a short report of what was found and done. The exit status: 0 when the
// file is sound afterwards, 1 otherwise. A salvage shows its progress on `terminal`, the report's
// terminal, when there is one (progress_line.h).
int repair_file(const std::string& file, std::ostream& report, std::ostream* terminal);

}  // namespace kav::tools
