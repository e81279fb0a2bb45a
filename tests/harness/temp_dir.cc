/*
 * Makes and removes scratch directories for tests and moves whole files as raw bytes. Creating,
 * reading and writing each record a gtest failure and then throw TestStopped, because ADD_FAILURE
 * alone would let the test body run on.
 */
#include "tests/harness/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tests/harness/test_stopped.h"

namespace kav::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kavtest-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable, zero-terminated
  // copy of the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory from " << pattern << ": "
                  << std::strerror(errno);
    throw TestStopped("mkdtemp failed");
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // The overload taking an error code reports a failed removal there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, since buffered bytes may reach the file only then; a failed open or write
  // still shows here too.
  if (!out) {
    ADD_FAILURE() << "cannot write " << path;
    throw TestStopped("write_file failed");
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    throw TestStopped("read_file failed");
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void copy_databases(const std::string& from, const std::string& to) {
  for (const char* name : {"KAV.DBZ", "TAX.DBZ"})
    write_file(to + "/" + name, read_file(from + "/" + name));
}

}  // namespace kav::test
