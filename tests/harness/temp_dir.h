// Temporary directories and whole files for tests.
#pragma once

#include <string>
#include <string_view>

namespace kav::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file in the directory.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Whole files as bytes; both fail the test (TestStopped) when the file cannot be used.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

// Copies the two databases, KAV.DBZ and TAX.DBZ, from one directory into another, replacing
// what is there; fails the test (TestStopped) when one cannot be copied.
void copy_databases(const std::string& from, const std::string& to);

}  // namespace kav::test
