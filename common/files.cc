#include "common/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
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

// The folder a name is in: "." for a name without one.
std::string folder_of(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

}  // namespace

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

bool may_be_replaced(const std::string& name) {
  struct stat info;
  if (::lstat(name.c_str(), &info) != 0) return true;
  // A file without any write permission is read-only to everyone, the super-user included.
  return (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && ::access(name.c_str(), W_OK) == 0 &&
         (S_ISLNK(info.st_mode) || (info.st_mode & 0222) != 0) &&
         ::access(folder_of(name).c_str(), W_OK) == 0;
}

namespace {

void sync_descriptor(int fd) {
  int result;
  do result = fsync(fd);
  while (result != 0 && errno == EINTR);
  if (result != 0) throw Failure("Device I/O error");
}

}  // namespace

FolderLock::FolderLock(std::chrono::milliseconds wait) {
  fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw Failure("Path/File access error");
  constexpr std::chrono::milliseconds kRetry{50};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    if (error == EINTR) continue;
    // A file system without advisory locks: the run goes on unlocked, as any other program
    // there would; its maker still checks its own file before putting it in place.
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      close(fd_);
      fd_ = -1;
      if (error == EWOULDBLOCK) throw Failure("Database file is locked by another program");
      throw Failure("Path/File access error");
    }
    std::this_thread::sleep_for(kRetry);
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // closing lets the lock go
}

OwnedFile::OwnedFile(const std::string& name) : name_(name) {
  int fd;
  do fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Failure("Path/File access error");
  fd_ = fd;
}

OwnedFile::~OwnedFile() {
  close(fd_);
}

bool OwnedFile::still_named() const {
  struct stat held;
  struct stat named;
  return fstat(fd_, &held) == 0 && lstat(name_.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void OwnedFile::sync() const {
  sync_descriptor(fd_);
}

}  // namespace kav
