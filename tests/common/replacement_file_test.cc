#include "common/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::test::read_file;
using kav::test::TempDir;
using kav::test::write_file;

// The names in the directory.
std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplacementFile, PutsTheWholeFileInPlaceAtCommit) {
  TempDir dir;
  const std::string path = dir.file("rates.csv");
  write_file(path, "old contents\n");
  {
    kav::ReplacementFile file(path);
    file.stream() << "new contents\n";
    EXPECT_EQ(read_file(path), "old contents\n");
    file.commit();
  }
  EXPECT_EQ(read_file(path), "new contents\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"rates.csv"});
}

TEST(ReplacementFile, LeavesTheFinalNameAloneWhenNotCommitted) {
  TempDir dir;
  const std::string path = dir.file("rates.csv");
  write_file(path, "old contents\n");
  {
    kav::ReplacementFile file(path);
    file.stream() << "half a file";
  }
  EXPECT_EQ(read_file(path), "old contents\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"rates.csv"});
}

TEST(ReplacementFile, GivesTheUsualPermissions) {
  TempDir dir;
  const std::string path = dir.file("rates.csv");
  const mode_t mask = umask(022);
  {
    kav::ReplacementFile file(path);
    file.commit();
  }
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A file written over keeps its permissions whatever the umask.
TEST(ReplacementFile, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  const std::string path = dir.file("rates.csv");
  write_file(path, "old contents\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const mode_t mask = umask(022);
  {
    kav::ReplacementFile file(path);
    file.stream() << "new contents\n";
    file.commit();
  }
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(path), "new contents\n");
}

TEST(ReplacementFile, FailsForADirectoryThatIsNotThere) {
  TempDir dir;
  EXPECT_THROW(kav::ReplacementFile(dir.file("missing/rates.csv")), kav::Failure);
}

// A write that failed on the way (a full disk) fails the commit and leaves no file behind.
TEST(ReplacementFile, FailsTheCommitAfterAFailedWrite) {
  TempDir dir;
  std::optional<kav::ReplacementFile> file(std::in_place, dir.file("rates.csv"));
  file->stream() << "part";
  file->stream().setstate(std::ios::badbit);
  EXPECT_THROW(file->commit(), kav::Failure);
  file.reset();
  EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

}  // namespace
