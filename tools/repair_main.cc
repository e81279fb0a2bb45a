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
      "program has locked is left alone. Reports what it found and did. Exit status: 0 when\n"
      "FILE is sound afterwards, 1 when it is not, 2 for a wrong command line, 255 when this\n"
      "report could not be written to standard output.\n"};
  return kav::tools::tool_main(argc, argv, info, kav::tools::repair_file);
}
