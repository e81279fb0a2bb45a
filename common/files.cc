#include "common/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/failure.h"

namespace kav {

namespace {

// Writes a file's or a folder's data to the disk.
void sync_path(const std::string& name, int flags) {
  const int fd = ::open(name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw Failure("Path/File access error");
  const int result = ::fsync(fd);
  ::close(fd);
  if (result != 0) throw Failure("Device I/O error");
}

}  // namespace

std::string folder_of(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

bool file_exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool executable_exists(const std::string& name) {
  return file_exists(name) && access(name.c_str(), X_OK) == 0;
}

void delete_file(const std::string& name) {
  if (unlink(name.c_str()) == 0) return;
  if (errno == ENOENT || errno == ENOTDIR) throw Failure("File not found");
  throw Failure("Path/File access error");
}

std::string canonical_path(const std::string& name) {
  if (name.empty()) throw Failure("Path/File access error");
  // A name that stands, as the files opened at a start do, by one walk of its links; the rest
  // of the way for one that does not yet.
  if (const std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr),
                                                             &std::free);
      real)
    return real.get();
  std::error_code error;
  const auto absolute = std::filesystem::absolute(std::filesystem::path(name), error);
  if (error) throw Failure("Path/File access error");
  const auto canonical = std::filesystem::weakly_canonical(absolute, error);
  if (error) throw Failure("Path/File access error");
  return canonical.string();
}

void remove_if_present(const std::string& name) {
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) throw Failure("Path/File access error");
}

void discard_file(const std::string& name) noexcept {
  ::unlink(name.c_str());
}

void sync_file(const std::string& name) {
  sync_path(name, O_RDONLY);
}

void sync_folder(const std::string& name) {
  sync_path(name, O_RDONLY | O_DIRECTORY);
}

void replace_atomically(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw Failure("Path/File access error");
  sync_folder(folder_of(to));
}

std::optional<std::string> non_regular_kind(const std::string& name) {
  struct stat info;
  if (::lstat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISLNK(info.st_mode)) return "a symbolic link";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

void require_regular_or_new(const std::string& name, std::string_view writer) {
  if (const auto kind = non_regular_kind(name))
    throw Failure(name + " is " + *kind + "; " + std::string(writer) +
                  " writes a regular file or a new name");
}

void replace_regular_file(const std::string& from, const std::string& to, std::string_view writer) {
  require_regular_or_new(to, writer);
  if (file_kind(to) == FileKind::Missing) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      sync_folder(folder_of(to));
      return;
    }
    // Something came under the name since: a regular file is written over as any other.
    if (errno == EEXIST) {
      require_regular_or_new(to, writer);
    } else if (errno != EINVAL && errno != ENOSYS) {
      // EINVAL or ENOSYS: a file system without the exclusive rename, taken as it comes.
      throw Failure("Path/File access error");
    }
  }
  replace_atomically(from, to);
}

bool may_be_replaced(const std::string& name) {
  struct stat info;
  if (::lstat(name.c_str(), &info) != 0) return true;
  // A file without any write permission is read-only to everyone, the super-user included.
  return (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && ::access(name.c_str(), W_OK) == 0 &&
         (S_ISLNK(info.st_mode) || (info.st_mode & 0222) != 0) &&
         ::access(folder_of(name).c_str(), W_OK) == 0;
}

FolderLock::FolderLock(std::chrono::milliseconds wait, const std::string& folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw Failure("Path/File access error");
  constexpr std::chrono::milliseconds kRetry{50};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    if (error == EINTR) continue;
    // A file system without advisory locks: the run goes on unlocked, as any other program
    // there would; its maker still checks its own file before putting it in place.
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      fd_ = -1;
      if (error == EWOULDBLOCK) throw Failure("Database file is locked by another program");
      throw Failure("Path/File access error");
    }
    std::this_thread::sleep_for(kRetry);
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

OwnedFile::OwnedFile(const std::string& name) : name_(name) {
  int fd;
  do fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Failure("Path/File access error");
  fd_ = fd;
}

OwnedFile::~OwnedFile() {
  ::close(fd_);
}

bool OwnedFile::still_named() const {
  struct stat held;
  struct stat named;
  return ::fstat(fd_, &held) == 0 && ::lstat(name_.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void OwnedFile::sync() const {
  int result;
  do result = ::fsync(fd_);
  while (result != 0 && errno == EINTR);
  if (result != 0) throw Failure("Device I/O error");
}

FileKind file_kind(const std::string& name) {
  struct stat info;
  if (::lstat(name.c_str(), &info) != 0) return FileKind::Missing;
  if (S_ISREG(info.st_mode)) return FileKind::Regular;
  if (S_ISLNK(info.st_mode)) return FileKind::Link;
  if (S_ISDIR(info.st_mode)) return FileKind::Folder;
  return FileKind::Other;
}

std::int64_t file_size(const std::string& name) {
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return -1;
  return info.st_size;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

int open_new_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw Failure("Path/File access error");
  return fd;
}

}  // namespace

void create_new_file(const std::string& name) {
  ::close(open_new_file(name));
}

void write_new_file(const std::string& name, std::string_view bytes) {
  const int fd = open_new_file(name);
  const char* failure = nullptr;
  while (!bytes.empty() && failure == nullptr) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    // A write of nothing sets no errno: it is an I/O error like any other.
    const bool full = written < 0 && (errno == ENOSPC || errno == EFBIG);
    failure = full ? "Disk full" : "Device I/O error";
  }
  if (failure == nullptr && ::fsync(fd) != 0) failure = "Device I/O error";
  ::close(fd);
  if (failure != nullptr) {
    // A part of the bytes must not pass for the file.
    discard_file(name);
    throw Failure(failure);
  }
}

void keep_owner_and_mode(const std::string& from, const std::string& to) {
  struct stat info;
  if (::lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // Only the super-user may give a file away; a group of the user's own is allowed to anyone.
  if (::chown(to.c_str(), info.st_uid, info.st_gid) != 0)
    static_cast<void>(::chown(to.c_str(), static_cast<uid_t>(-1), info.st_gid));
  static_cast<void>(::chmod(to.c_str(), info.st_mode & 07777));
}

}  // namespace kav
