// ISAMPACK.EXE FILE: backs a database file up and compacts it in place.
#include "tools/pack.h"
#include "tools/tool_run.h"

int main(int argc, char** argv) {
  const kav::ProgramInfo info{
      "ISAMPACK.EXE",
      "Usage: ISAMPACK.EXE FILE\n"
      "Copies the database FILE to its backup (the name's stem in lower case with .bak:\n"
      "kav.bak for KAV.DBZ) and then compacts FILE in place, freeing the room of deleted\n"
      "records. The backup is written afresh; an old one that is a link, a folder, not a\n"
      "database or in use is left alone and FILE is not packed. Reports the sizes before\n"
      "and after. Exit status: 0 when packed, 1 when not (FILE is then left as it was), 2 for\n"
      "a wrong command line, 255 when this report could not be written to standard output.\n"};
  return kav::tools::tool_main(argc, argv, info, kav::tools::pack_file);
}
