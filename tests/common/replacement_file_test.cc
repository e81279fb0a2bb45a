#include "common/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "tests/harness/device_node.h"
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

// What the tests below put under the final name, made in the test's folder; a link leads to
// "victim.csv" there.
constexpr const char* kPlantedKinds[] = {"a FIFO", "a folder", "a symbolic link"};

void plant(std::string_view kind, const TempDir& dir, const std::string& path) {
  if (kind == "a FIFO") {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  } else if (kind == "a folder") {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  } else {
    ASSERT_EQ(symlink(dir.file("victim.csv").c_str(), path.c_str()), 0);
  }
}

// What stands under the name and what it leads to, as the test compares them.
std::string state_of(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    return "link to " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
  }
  return "mode " + std::to_string(info.st_mode & S_IFMT);
}

// Refused before anything is made: no temporary file, the name and a linked file as they were.
TEST(ReplacementFile, RefusesANameThatIsNoRegularFile) {
  for (const std::string kind : kPlantedKinds) {
    TempDir dir;
    write_file(dir.file("victim.csv"), "kept\n");
    const std::string path = dir.file("rates.csv");
    plant(kind, dir, path);
    const std::string before = state_of(path);
    const auto names = names_in(dir);
    try {
      kav::ReplacementFile file(path, "--output");
      ADD_FAILURE() << kind << " taken";
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(failure.message(),
                path + " is " + kind + "; --output writes a regular file or a new name");
    }
    EXPECT_EQ(state_of(path), before) << kind;
    EXPECT_EQ(names_in(dir), names) << kind;
    EXPECT_EQ(read_file(dir.file("victim.csv")), "kept\n");
  }
}

// Something else put under the name while the file was written, over a file or a free name, is
// refused at the commit and left as it is, and the temporary file goes.
TEST(ReplacementFile, RefusesAtTheCommitWhatCameUnderTheNameMeanwhile) {
  for (const bool over_a_file : {false, true}) {
    for (const std::string kind : kPlantedKinds) {
      TempDir dir;
      write_file(dir.file("victim.csv"), "kept\n");
      const std::string path = dir.file("rates.csv");
      if (over_a_file) write_file(path, "old contents\n");
      {
        std::optional<kav::ReplacementFile> file(std::in_place, path, "--output");
        file->stream() << "new contents\n";
        if (over_a_file) {
          ASSERT_EQ(unlink(path.c_str()), 0);
        }
        plant(kind, dir, path);
        const std::string before = state_of(path);
        EXPECT_THROW(file->commit(), kav::Failure) << kind;
        file.reset();
        EXPECT_EQ(state_of(path), before) << kind;
      }
      EXPECT_EQ(names_in(dir), (std::vector<std::string>{"rates.csv", "victim.csv"})) << kind;
      EXPECT_EQ(read_file(dir.file("victim.csv")), "kept\n");
    }
  }
}

TEST(ReplacementFile, RefusesACharacterDevice) {
  TempDir dir;
  const std::string path = dir.file("device");
  if (const auto refused = kav::test::make_character_device(path)) GTEST_SKIP() << *refused;
  EXPECT_THROW(kav::ReplacementFile(path, "--output"), kav::Failure);
  EXPECT_TRUE(kav::test::is_that_character_device(path));
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"device"});
}

}  // namespace
