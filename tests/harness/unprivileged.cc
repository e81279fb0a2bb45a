/*
 * Copies a program into a directory that lives as long as the process and remembers the copy by
 * source path, so a repeated call returns it without copying.
 */
#include "tests/harness/unprivileged.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/harness/launch.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

std::string reachable_program(const std::string& path) {
  static TempDir folder;
  static std::map<std::string, std::string> copies;
  if (const auto known = copies.find(path); known != copies.end()) return known->second;

  namespace fs = std::filesystem;
  std::error_code error;
  // mkdtemp creates the directory with mode 0700, which other users cannot enter.
  fs::permissions(folder.path(), fs::perms(0755), error);
  const std::string copy = folder.file(fs::path(path).filename().string());
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error);
  if (error || chmod(copy.c_str(), 0755) != 0) throw TestStopped("cannot copy " + path);
  return copies.emplace(path, copy).first->second;
}

}  // namespace kav::test
