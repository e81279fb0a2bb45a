#include "common/scratch_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/failure.h"

namespace kav {

ScratchFile::ScratchFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/kav-scratch-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw Failure("No scratch file can be made: " + std::string(std::strerror(errno)));
  file_.open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  // The stream holds the file open; its name goes at once.
  ::unlink(path.c_str());
  ::close(fd);
  if (!file_) throw Failure("No scratch file can be made: " + path);
}

void ScratchFile::copy_to(std::ostream& out) {
  file_.flush();
  if (!file_) throw Failure("The scratch file could not be written");
  if (file_.tellp() == 0) return;
  file_.seekg(0);
  out << file_.rdbuf();
  if (!file_) throw Failure("The scratch file could not be read back");
}

}  // namespace kav
