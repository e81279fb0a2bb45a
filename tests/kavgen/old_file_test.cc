// The generator's new KAV.DBZ takes the place of the old one cleanly: a journal or write-ahead
// log that a killed run left beside the old file is dealt with before the rename, so it is
// never applied to the new file, and the new file keeps the old one's mode, owner and group.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/child_process.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::SqlFile;
using kav::test::TempDir;
namespace fs = std::filesystem;

constexpr int kLines = 3'000;

int generate(const TempDir& dir) {
  auto options = kav::test::utf8_run(KAVGEN_PATH, dir.path(), "YES\n");
  options.collect_output = false;
  return kav::test::run_to_end(options).status;
}

// A process that changes the file and dies before its commit, as a killed program would: the
// statements run with a cache of one page, so the changes reach the file and the journal.
void die_writing(const std::string& path, const std::string& statements) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

void expect_complete(const TempDir& dir) {
  SqlFile db(dir.file("KAV.DBZ"));
  EXPECT_EQ(db.integrity(), "ok");
  EXPECT_EQ(db.value("SELECT count(*) FROM KAVinfo"), std::to_string(kLines));
  EXPECT_EQ(db.index_set("KAVinfo"), kav::test::expected_index_set(true));
}

class OldFile : public ::testing::Test {
 protected:
  void SetUp() override {
    kav::test::write_zct_set(dir_.path(), kLines);
    kav::test::write_location_database(dir_.path(), kLines / 2);
  }
  TempDir dir_;
};

TEST_F(OldFile, AHotJournalOfTheOldFileIsNotRolledIntoTheNewOne) {
  die_writing(dir_.file("KAV.DBZ"),
              "PRAGMA cache_size = 1; BEGIN; DELETE FROM KAVinfo; UPDATE KAVinfo SET Area = 'x'");
  ASSERT_TRUE(fs::exists(dir_.file("KAV.DBZ-journal")));
  ASSERT_EQ(generate(dir_), 0);
  EXPECT_FALSE(fs::exists(dir_.file("KAV.DBZ-journal")));
  expect_complete(dir_);
}

TEST_F(OldFile, AWriteAheadLogOfTheOldFileIsNotAppliedToTheNewOne) {
  die_writing(dir_.file("KAV.DBZ"),
              "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; DELETE FROM KAVinfo");
  ASSERT_GT(fs::file_size(dir_.file("KAV.DBZ-wal")), 0u);
  ASSERT_EQ(generate(dir_), 0);
  EXPECT_FALSE(fs::exists(dir_.file("KAV.DBZ-wal")));
  expect_complete(dir_);
}

TEST_F(OldFile, AJournalWithoutItsFileIsRemoved) {
  die_writing(dir_.file("KAV.DBZ"), "PRAGMA cache_size = 1; BEGIN; DELETE FROM KAVinfo");
  fs::remove(dir_.file("KAV.DBZ"));
  ASSERT_TRUE(fs::exists(dir_.file("KAV.DBZ-journal")));
  ASSERT_EQ(generate(dir_), 0);
  EXPECT_FALSE(fs::exists(dir_.file("KAV.DBZ-journal")));
  expect_complete(dir_);
}

TEST_F(OldFile, TheNewFileKeepsTheOldOnesModeOwnerAndGroup) {
  const std::string kav = dir_.file("KAV.DBZ");
  ASSERT_EQ(chmod(kav.c_str(), 0660), 0);
  // The super-user can give the file to the operators' group, as their account would have.
  const gid_t group = geteuid() == 0 ? 65534 : getegid();
  ASSERT_EQ(chown(kav.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(generate(dir_), 0);
  struct stat info {};
  ASSERT_EQ(stat(kav.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_gid, group);
  EXPECT_EQ(info.st_uid, geteuid());
  expect_complete(dir_);
}

}  // namespace
