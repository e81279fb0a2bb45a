#include "tests/harness/fault_vfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "tests/harness/test_stopped.h"

namespace kav::test {

// A file open through the fault VFS: SQLite's handle, then the real file system's, which
// follows it in the same allocation (szOsFile is the sum).
struct FaultVfs::Open {
  sqlite3_file base;
  FaultVfs* owner;
  sqlite3_file* real;
  // Empty for SQLite's nameless temporary files, which are never counted: nothing of them
  // outlives the connection.
  char path[1025];
};

namespace {

using Open = FaultVfs::Open;

Open& open_of(sqlite3_file* file) {
  return *reinterpret_cast<Open*>(file);
}

sqlite3_file* real_of(sqlite3_file* file) {
  return open_of(file).real;
}

FaultVfs& owner_of(sqlite3_vfs* vfs) {
  return *static_cast<FaultVfs*>(vfs->pAppData);
}

bool named(const Open& file) {
  return file.path[0] != '\0';
}

std::int64_t size_of(sqlite3_file* real) {
  sqlite3_int64 size = 0;
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return 0;
  return size;
}

int close_file(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

int read_file(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xRead(real, buffer, amount, offset);
}

int write_file(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  Open& open = open_of(file);
  if (named(open)) {
    if (open.owner->change() != SQLITE_OK) return SQLITE_IOERR_WRITE;
    open.owner->overwritten(open, offset, amount);
  }
  return open.real->pMethods->xWrite(open.real, buffer, amount, offset);
}

int truncate_file(sqlite3_file* file, sqlite3_int64 size) {
  Open& open = open_of(file);
  if (named(open)) {
    if (open.owner->change() != SQLITE_OK) return SQLITE_IOERR_TRUNCATE;
    const std::int64_t now = size_of(open.real);
    if (size < now) open.owner->overwritten(open, size, now - size);
  }
  return open.real->pMethods->xTruncate(open.real, size);
}

int sync_file(sqlite3_file* file, int flags) {
  Open& open = open_of(file);
  if (named(open) && open.owner->change() != SQLITE_OK) return SQLITE_IOERR_FSYNC;
  const int rc = open.real->pMethods->xSync(open.real, flags);
  if (rc == SQLITE_OK && named(open)) open.owner->synced(open);
  return rc;
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xFileSize(real, size);
}

int lock_file(sqlite3_file* file, int level) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xLock(real, level);
}

int unlock_file(sqlite3_file* file, int level) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xUnlock(real, level);
}

int check_reserved_lock(sqlite3_file* file, int* reserved) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xCheckReservedLock(real, reserved);
}

int file_control(sqlite3_file* file, int operation, void* argument) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xFileControl(real, operation, argument);
}

int sector_size(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xSectorSize(real);
}

int device_characteristics(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xDeviceCharacteristics(real);
}

int shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xShmMap(real, region, size, extend, memory);
}

int shm_lock(sqlite3_file* file, int offset, int count, int flags) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xShmLock(real, offset, count, flags);
}

void shm_barrier(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  real->pMethods->xShmBarrier(real);
}

int shm_unmap(sqlite3_file* file, int remove) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xShmUnmap(real, remove);
}

int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xFetch(real, offset, amount, pages);
}

int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
  sqlite3_file* real = real_of(file);
  return real->pMethods->xUnfetch(real, offset, pages);
}

const sqlite3_io_methods kMethods = {3,
                                     close_file,
                                     read_file,
                                     write_file,
                                     truncate_file,
                                     sync_file,
                                     file_size,
                                     lock_file,
                                     unlock_file,
                                     check_reserved_lock,
                                     file_control,
                                     sector_size,
                                     device_characteristics,
                                     shm_map,
                                     shm_lock,
                                     shm_barrier,
                                     shm_unmap,
                                     fetch,
                                     unfetch};

sqlite3_vfs* real_vfs(sqlite3_vfs* vfs) {
  return owner_of(vfs).real();
}

int open_file(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* real = real_vfs(vfs);
  auto* open = new (file) Open{};
  open->owner = &owner_of(vfs);
  open->real = reinterpret_cast<sqlite3_file*>(open + 1);
  open->base.pMethods = nullptr;
  int existed = 0;
  if (name != nullptr) {
    std::snprintf(open->path, sizeof open->path, "%s", name);
    real->xAccess(real, name, SQLITE_ACCESS_EXISTS, &existed);
  }
  const int rc = real->xOpen(real, name, open->real, flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  open->base.pMethods = &kMethods;
  if (named(*open)) open->owner->opened(*open, existed != 0);
  return SQLITE_OK;
}

int delete_file(sqlite3_vfs* vfs, const char* name, int sync_directory) {
  FaultVfs& owner = owner_of(vfs);
  if (owner.change() != SQLITE_OK) return SQLITE_IOERR_DELETE;
  sqlite3_vfs* real = real_vfs(vfs);
  const int rc = real->xDelete(real, name, sync_directory);
  if (rc == SQLITE_OK) owner.deleted(name);
  return rc;
}

int access_file(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xAccess(real, name, flags, result);
}

int full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xFullPathname(real, name, size, out);
}

void* dl_open(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xDlOpen(real, name);
}

void dl_error(sqlite3_vfs* vfs, int size, char* message) {
  sqlite3_vfs* real = real_vfs(vfs);
  real->xDlError(real, size, message);
}

void (*dl_sym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xDlSym(real, library, symbol);
}

void dl_close(sqlite3_vfs* vfs, void* library) {
  sqlite3_vfs* real = real_vfs(vfs);
  real->xDlClose(real, library);
}

int randomness(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xRandomness(real, size, out);
}

int sleep_for(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xSleep(real, microseconds);
}

int current_time(sqlite3_vfs* vfs, double* now) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xCurrentTime(real, now);
}

int last_error(sqlite3_vfs* vfs, int size, char* message) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xGetLastError(real, size, message);
}

int current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  sqlite3_vfs* real = real_vfs(vfs);
  return real->xCurrentTimeInt64(real, now);
}

// Puts the bytes back and cuts the file to its synced size, by plain system calls: every
// connection is closed, and SQLite must not see the repair as a change of its own.
void restore(const std::string& path, std::int64_t size,
             const std::vector<std::pair<std::int64_t, std::string>>& overwritten) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw TestStopped("cannot open " + path + " to drop its unsynced writes");
  bool whole = true;
  for (auto at = overwritten.rbegin(); at != overwritten.rend(); ++at) {
    const auto& [offset, bytes] = *at;
    whole = whole &&
            ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  }
  whole = whole && ::ftruncate(fd, size) == 0;
  ::close(fd);
  if (!whole) throw TestStopped("cannot drop the unsynced writes of " + path);
}

}  // namespace

FaultVfs::FaultVfs() {
  real_ = sqlite3_vfs_find(nullptr);
  if (real_ == nullptr || real_->iVersion < 3) throw TestStopped("no default SQLite VFS to wrap");
  vfs_ = {3,
          static_cast<int>(sizeof(Open)) + real_->szOsFile,
          real_->mxPathname,
          nullptr,
          "kav-fault",
          this,
          open_file,
          delete_file,
          access_file,
          full_pathname,
          dl_open,
          dl_error,
          dl_sym,
          dl_close,
          randomness,
          sleep_for,
          current_time,
          last_error,
          current_time_int64,
          nullptr,
          nullptr,
          nullptr};
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw TestStopped("VFS not registered");
}

FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

void FaultVfs::arm(Fault fault, std::int64_t point) {
  fault_ = fault;
  fault_point_ = point;
  points_ = 0;
  struck_ = false;
  files_.clear();
}

void FaultVfs::disarm() {
  fault_ = Fault::None;
}

int FaultVfs::change() {
  if (fault_ == Fault::PowerCut && struck_) return SQLITE_IOERR;
  ++points_;
  if (fault_ != Fault::None && points_ == fault_point_) {
    struck_ = true;
    return SQLITE_IOERR;
  }
  return SQLITE_OK;
}

void FaultVfs::overwritten(Open& file, std::int64_t offset, std::int64_t size) {
  Unsynced& unsynced = files_[file.path];
  const std::int64_t end = std::min(offset + size, size_of(file.real));
  if (end <= offset) return;
  std::string bytes(static_cast<std::size_t>(end - offset), '\0');
  if (file.real->pMethods->xRead(file.real, bytes.data(), static_cast<int>(bytes.size()), offset) !=
      SQLITE_OK)
    throw TestStopped(std::string("cannot read what a write overwrites in ") + file.path);
  unsynced.overwritten.emplace_back(offset, std::move(bytes));
}

void FaultVfs::synced(Open& file) {
  Unsynced& unsynced = files_[file.path];
  unsynced.synced_size = size_of(file.real);
  unsynced.never_synced = false;
  unsynced.overwritten.clear();
}

void FaultVfs::opened(Open& file, bool existed) {
  if (files_.contains(file.path)) return;
  Unsynced& unsynced = files_[file.path];
  unsynced.synced_size = existed ? size_of(file.real) : 0;
  unsynced.never_synced = !existed;
}

void FaultVfs::deleted(const std::string& path) {
  files_.erase(path);
}

void FaultVfs::drop_unsynced() {
  for (const auto& [path, unsynced] : files_) {
    if (unsynced.never_synced)
      ::unlink(path.c_str());
    else if (::access(path.c_str(), F_OK) == 0)
      restore(path, unsynced.synced_size, unsynced.overwritten);
  }
  files_.clear();
  disarm();
}

}  // namespace kav::test
