// A character device node of the test's own, in its own folder: never a system device.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace kav::test {

// Makes a character device node at `path` with the numbers of /dev/null, so that a program
// that wrongly wrote to it would write nowhere. Nothing when made; the kernel's reason when it
// refuses (no CAP_MKNOD, a user namespace), for the one case the caller then skips.
inline std::optional<std::string> make_character_device(const std::string& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return std::nullopt;
  return std::string("mknod refused by the kernel: ") + std::strerror(errno);
}

// The file at `path` is still a character device with those numbers, the name itself looked
// at (never opened).
inline bool is_that_character_device(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == makedev(1, 3);
}

}  // namespace kav::test
