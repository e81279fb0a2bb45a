// ISAMREPR.EXE FILE: checks a database file and repairs it in place.
#include "tools/repair.h"
#include "tools/tool_run.h"

int main(int argc, char** argv) {
  const kav::ProgramInfo info{
      "ISAMREPR.EXE",
      "Usage: ISAMREPR.EXE FILE\n"
      "Checks the database FILE (for instance KAV.DBZ or TAX.DBZ), rebuilds its indexes and,\n"
      "when damage remains, keeps every row that can still be read in a repaired FILE. A\n"
      "damaged FILE is first kept as it was beside it (kav.dmg for KAV.DBZ); FILE stays\n"
      "locked against other programs' writes until the repair ends, and a FILE another\n"
      "program has locked is left alone. Reports what it found and did; on a terminal, also\n"
      "how far the copy of the rows has got. Exit status: 0 when FILE is sound afterwards, 1\n"
      "when it is not, 2 for a wrong command line, 255 when this report could not be written\n"
      "to standard output.\n"};
  return kav::tools::tool_main(argc, argv, info, [](const std::string& file, std::ostream& report) {
    return kav::tools::repair_file(file, report, kav::tools::terminal_output());
  });
}
