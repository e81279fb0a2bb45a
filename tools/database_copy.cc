/*
 * Checks, copies and reads whole databases over connections the caller already holds open. When
 * repairing, the caller passes the result of file_bytes on to log_bytes, which looks in it for the
 * WAL mark, so that order is needed. Errors leave as Failure, except damage met during the check,
 * which becomes a finding.
 */
#include "tools/database_copy.h"

#include <algorithm>

#include "common/failure.h"

namespace kav::tools {

using store::Connection;
using store::Query;

std::vector<std::string> integrity_problems(Connection& db) {
  try {
    std::vector<std::string> findings;
    Query query(db, "PRAGMA integrity_check");
    while (query.next_row()) findings.emplace_back(query.text(0));
    if (findings.size() == 1 && findings.front() == "ok") findings.clear();
    return findings;
  } catch (const Failure& failure) {
    // A lock says nothing about damage, so it goes on to the caller, and repair_file can report it
    // as a lock.
    if (store::is_lock_failure(failure)) throw;
    return {"the check stopped at damage it cannot pass (" + failure.message() + ")"};
  }
}

void copy_database(Connection& from, Connection& to) {
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (backup == nullptr)
    throw Failure(store::sqlite_failure_message(sqlite3_errcode(to.get()), to.get()));
  int rc;
  do {
    rc = sqlite3_backup_step(backup, -1);
  } while (rc == SQLITE_OK);
  // Finish reports the step's failure too; the destination is left as it was when any step
  // failed, because the copy is one write transaction there.
  const int finished = sqlite3_backup_finish(backup);
  // After SQLITE_BUSY or SQLITE_LOCKED from the step, finish can still return SQLITE_OK, so rc is
  // tested too and then supplies the message.
  if (rc != SQLITE_DONE || finished != SQLITE_OK)
    throw Failure(store::sqlite_failure_message(finished != SQLITE_OK ? finished : rc, to.get()));
}

namespace {

// Every byte of a file SQLite has open.
std::string bytes_of(sqlite3_file* file) {
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) throw Failure("Device I/O error");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  constexpr sqlite3_int64 kChunk = 1 << 20;
  for (sqlite3_int64 offset = 0; offset < size; offset += kChunk) {
    // xRead takes an int length, hence the chunks: 2,500,000 bytes are read as 1,048,576 twice,
    // then 402,848. A file that shrank meanwhile gives a short read, which is not SQLITE_OK and
    // ends in the Failure.
    const int length = static_cast<int>(std::min(kChunk, size - offset));
    if (file->pMethods->xRead(file, bytes.data() + offset, length, offset) != SQLITE_OK)
      throw Failure("Device I/O error");
  }
  return bytes;
}

}  // namespace

std::string file_bytes(Connection& db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr)
    throw Failure("Device I/O error");
  return bytes_of(file);
}

std::string log_bytes(Connection& db, const std::string& main_bytes) {
  // Bytes 18 and 19 of the header are 2 in a file in WAL mode.
  if (main_bytes.size() < 20 || main_bytes[18] != 2 || main_bytes[19] != 2) return {};
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
      log == nullptr || log->pMethods == nullptr)
    return {};
  return bytes_of(log);
}

}  // namespace kav::tools
