#include "common/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/failure.h"

namespace kav {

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

}  // namespace kav
