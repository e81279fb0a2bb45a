#include "store/replaced_file.h"

#include "common/failure.h"
#include "common/files.h"
#include "store/sqlite_handle.h"

namespace kav::store {

namespace {

// Takes the file's exclusive lock, which rolls a hot journal back first; a file in WAL mode is
// first taken out of it, which writes the log into the file and removes it.
std::unique_ptr<Connection> hold(const std::string& name) {
  auto connection = std::make_unique<Connection>(name, OpenMode::Existing);
  if (journal_mode(*connection) == "wal") connection->execute("PRAGMA journal_mode=DELETE");
  connection->execute("BEGIN EXCLUSIVE");
  Query schema(*connection, "SELECT count(*) FROM sqlite_schema");
  schema.next_row();
  return connection;
}

}  // namespace

ReplacedFileHold::ReplacedFileHold(const std::string& name) {
  if (file_kind(name) != FileKind::Missing) {
    try {
      connection_ = hold(name);
    } catch (const Failure& failure) {
      // Only a file that is no database leaves its journal claimed by none: a database that met
      // a lock, a full disk or an I/O error keeps its hot journal for a later open.
      if (!is_damage_failure(failure)) throw;
    }
  }
  // With the old file held, a journal or log still beside its name is no live one's.
  remove_if_present(name + "-journal");
  remove_if_present(name + "-wal");
}

ReplacedFileHold::~ReplacedFileHold() = default;

}  // namespace kav::store
