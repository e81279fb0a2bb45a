#include "tools/pack.h"

#include <cstdlib>

#include "common/failure.h"
#include "common/files.h"
#include "store/sqlite_handle.h"
#include "tools/database_copy.h"
#include "tools/side_files.h"

namespace kav::tools {

namespace {

using store::Connection;
using store::OpenMode;

void write_backup(Connection& db, const std::string& backup) {
  const std::string making = making_name(backup);
  const OwnedFile made(making);
  try {
    {
      Connection copy(making, OpenMode::Scratch);
      copy_database(db, copy);
    }
    made.sync();
    // Only the file this run made is put in place.
    if (!made.still_named()) throw Failure("Path/File access error");
    put_in_place(backup, Replacing::Backup);
  } catch (const Failure& failure) {
    // A half-written backup must not pass for one; a name that leads to another file is left.
    if (made.still_named()) discard_file(making);
    throw Failure("the backup " + backup + " cannot be written (" + failure.message() + ")");
  }
}

}  // namespace

int pack_file(const std::string& file, std::ostream& report) {
  try {
    const std::string backup = backup_name(file);
    const FolderLock folder(folder_wait(), folder_of(file));
    remove_stale(making_name(backup));
    Connection db(file, OpenMode::Existing);
    // Reading the schema first turns a damaged or foreign file into a clear failure before
    // anything is written.
    {
      store::Query schema(db, "SELECT count(*) FROM main.sqlite_schema");
      schema.next_row();
    }
    check_replaceable(backup, Replacing::Backup);
    const std::int64_t before = file_size(file);
    write_backup(db, backup);
    // Shown before the compaction, which is the long part.
    report << file << ": backup written to " << backup << "." << std::endl;
    if (db.read_only()) throw Failure("the file may not be written; it is left as it was");
    try {
      db.execute("VACUUM");
    } catch (const Failure& failure) {
      throw Failure("cannot be compacted (" + failure.message() + "); it is left as it was");
    }
    report << file << ": packed from " << before << " to " << file_size(file) << " bytes.\n";
    return EXIT_SUCCESS;
  } catch (const Failure& failure) {
    report << file << ": " << failure.message() << "\n";
    return EXIT_FAILURE;
  }
}

}  // namespace kav::tools
