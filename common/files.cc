#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

}  // namespace kav
