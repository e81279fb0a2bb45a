#include "common/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/failure.h"

namespace kav {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  if (error == ENOSPC || error == EDQUOT) throw Failure("Disk full");
  if (error == EACCES || error == EPERM || error == EROFS)
    throw Failure("Permission denied: " + what);
  throw Failure(what + ": " + std::strerror(error));
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {
  std::string pattern = directory_of(path_);
  if (pattern.back() != '/') pattern += '/';
  pattern += "." + name_of(path_) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) fail("cannot write " + path_, errno);
  // mkstemp makes the file for its owner only; the final file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  temporary_.assign(name.data());
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    const int error = errno;
    unlink(temporary_.c_str());
    fail("cannot write " + path_, error);
  }
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) {
    out_.close();
    unlink(temporary_.c_str());
  }
}

void ReplacementFile::commit() {
  errno = 0;
  out_.flush();
  if (!out_) fail("cannot write " + path_, errno ? errno : EIO);
  out_.close();
  const int fd = open(temporary_.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    fail("cannot write " + path_, error);
  }
  close(fd);
  if (rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot write " + path_, errno);
  committed_ = true;
}

}  // namespace kav
