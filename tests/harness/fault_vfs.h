// An SQLite file system of the tests that stands between SQLite and the real one (the default
// VFS) and numbers every change it makes to a named file: each write, sync, truncation and
// deletion is a point. At a chosen point it fails that change once with an I/O error (a disk
// that fails one write and goes on), or the power goes there: that change and every one after
// it fail, nothing more reaches the disk, and drop_unsynced() then puts each file back as the
// disk holds it after the power comes back: as of the file's last sync, and a file made since
// and never synced gone. It keeps, for that, the bytes each change overwrote since the file's
// last sync. A deletion is taken as done: SQLite deletes only its own journal, at a commit whose
// file it has synced before, so the journal coming back would roll back a whole commit and no
// more.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kav::test {

enum class Fault {
  None,
  FailOnce,  // the change at the point fails, the others go through
  PowerCut,  // the change at the point and every one after it fail
};

class FaultVfs {
 public:
  // Made the default file system of the process, over the one that was, until destroyed.
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Counts the points anew from 1 and sets the fault at the point (none for Fault::None); with
  // no connection open, so that what the files hold now counts as synced.
  void arm(Fault fault, std::int64_t point = 0);
  // No more faults; the points counted so far stay.
  void disarm();
  // The changes counted since arm(), the one that failed among them.
  std::int64_t points() const { return points_; }
  // Whether the fault has struck.
  bool struck() const { return struck_; }
  // After a power cut, with every connection to the files closed: each file as of its last
  // sync, the files never synced removed; then disarmed, every file taken as synced from then
  // on.
  void drop_unsynced();

  // For the file methods.
  struct Open;
  sqlite3_vfs* real() const { return real_; }
  // A change is about to be made: SQLITE_OK, or the I/O error of the fault.
  int change();
  void overwritten(Open& file, std::int64_t offset, std::int64_t size);
  void synced(Open& file);
  void opened(Open& file, bool existed);
  void deleted(const std::string& path);

 private:
  // What a named file needs to go back to its last sync: its size then, and the bytes each
  // change since overwrote, in order.
  struct Unsynced {
    std::int64_t synced_size = 0;
    bool never_synced = false;
    std::vector<std::pair<std::int64_t, std::string>> overwritten;
  };

  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;
  Fault fault_ = Fault::None;
  std::int64_t fault_point_ = 0;
  std::int64_t points_ = 0;
  bool struck_ = false;
  std::map<std::string, Unsynced> files_;
};

}  // namespace kav::test
