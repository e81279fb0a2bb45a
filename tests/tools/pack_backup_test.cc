// The pack's backup is made afresh under a name of its own and renamed into place: an old
// backup is replaced only when it is a database file of ours that nobody uses, never through
// a link and never when it is a folder; what a killed pack left half-written is removed by the
// next run, and a journal beside the old backup is never applied to the new one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/files.h"
#include "tests/harness/lock_wait.h"
#include "tests/harness/maintenance_fixtures.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::read_file;
using kav::test::SqlFile;
using kav::test::TempDir;
namespace fs = std::filesystem;

constexpr int kLines = 3'000;

kav::test::RunResult pack(const TempDir& dir, const std::string& file) {
  return kav::test::run_redirected({PACK_TOOL_PATH, {file}, dir.path(), {}}, "");
}

std::vector<std::string> rows(const std::string& path, const std::string& table) {
  return kav::test::fixtures::table_rows(path, table);
}

// What stands under a name: a link's target, a folder's entries, a file's bytes.
std::string snapshot(const std::string& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return "missing";
  if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
  if (fs::is_directory(status)) {
    std::string entries = "folder:";
    for (const auto& entry : fs::directory_iterator(path)) entries += " " + entry.path().string();
    return entries;
  }
  return "file " + read_file(path);
}

class PackBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    kav::test::write_location_database(dir_.path(), kLines);
    kav::test::write_tax_database(dir_.path(), kLines);
    kav::test::write_file(outside_.file("passwd"), "root:x:0:0:root:/root:/bin/bash\n");
    fs::create_directory(outside_.file("folder"));
    kav::test::write_file(outside_.file("folder/kept"), "kept");
  }
  // Everything outside the backups' own names.
  std::string outside_state() {
    return snapshot(dir_.file("TAX.DBZ")) + snapshot(outside_.file("passwd")) +
           snapshot(outside_.file("folder")) + snapshot(outside_.file("folder/kept"));
  }

  TempDir dir_;
  TempDir outside_;
};

TEST_F(PackBackup, AnOldBackupThatIsNotOursStopsThePackWithNothingChanged) {
  struct Case {
    const char* what;
    std::function<void(const std::string& backup)> make;
    const char* message;
  };
  const std::string tax = dir_.file("TAX.DBZ");
  const std::string passwd = outside_.file("passwd");
  const std::string folder = outside_.file("folder");
  const Case cases[] = {
      {"a link to the other database", [&](const std::string& b) { fs::create_symlink(tax, b); },
       "kav.bak is a symbolic link, which is never replaced"},
      {"a link to a system file", [&](const std::string& b) { fs::create_symlink(passwd, b); },
       "kav.bak is a symbolic link, which is never replaced"},
      {"a link to a folder", [&](const std::string& b) { fs::create_symlink(folder, b); },
       "kav.bak is a symbolic link, which is never replaced"},
      {"a folder", [](const std::string& b) { fs::create_directory(b); },
       "kav.bak is a folder, which is never replaced"},
      {"a file that is not a database",
       [](const std::string& b) { kav::test::write_file(b, std::string(5000, 'n')); },
       "kav.bak is not a database, so it is not taken for an old backup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string backup = dir_.file("kav.bak");
    c.make(backup);
    const std::string kav = read_file(dir_.file("KAV.DBZ"));
    const std::string outside = outside_state();
    const std::string old_backup = snapshot(backup);
    const auto result = pack(dir_, "KAV.DBZ");
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.out, std::string("KAV.DBZ: ") + c.message + "\n");
    EXPECT_EQ(read_file(dir_.file("KAV.DBZ")), kav);
    EXPECT_EQ(outside_state(), outside);
    EXPECT_EQ(snapshot(backup), old_backup);
    EXPECT_FALSE(fs::exists(dir_.file("kav.bak.new")));
    fs::remove_all(backup);
  }
}

TEST_F(PackBackup, AnOldBackupInUseByAnotherProgramStopsThePack) {
  const std::string backup = dir_.file("kav.bak");
  fs::copy_file(dir_.file("KAV.DBZ"), backup);
  const std::string bytes = read_file(backup);
  const std::string kav = read_file(dir_.file("KAV.DBZ"));
  SqlFile holder(backup, kav::test::SqlMode::ReadWrite);
  holder.run("BEGIN IMMEDIATE");
  holder.run("DELETE FROM KAVinfo WHERE rowid = 1");
  const auto result = kav::test::run_redirected(
      {PACK_TOOL_PATH, {"KAV.DBZ"}, dir_.path(), {kav::test::short_lock_wait_setting()}}, "");
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.out, "KAV.DBZ: kav.bak is in use by another program\n");
  EXPECT_EQ(read_file(dir_.file("KAV.DBZ")), kav);
  holder.run("ROLLBACK");
  EXPECT_EQ(read_file(backup), bytes);
}

// While another run holds the folder, neither tool takes that run's half-made side files for
// what a killed run left: it waits, then stops with nothing changed.
TEST_F(PackBackup, ASideFileOfARunStillGoingIsLeftToIt) {
  struct Case {
    const char* tool;
    const char* message;
  };
  const Case cases[] = {
      {PACK_TOOL_PATH, "KAV.DBZ: Database file is locked by another program\n"},
      {REPAIR_TOOL_PATH, "KAV.DBZ: locked by another program; nothing was done.\n"}};
  const std::vector<std::string> side_files = {"kav.bak.new", "kav.dmg.new", "KAV.DBZ.repair"};
  for (const auto& name : side_files) kav::test::write_file(dir_.file(name), "half made");
  const std::string kav = read_file(dir_.file("KAV.DBZ"));
  const kav::FolderLock other_run(std::chrono::milliseconds(0), dir_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const auto result = kav::test::run_redirected(
        {c.tool, {"KAV.DBZ"}, dir_.path(), {kav::test::short_lock_wait_setting()}}, "");
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.out, c.message);
    EXPECT_TRUE(read_file(dir_.file("KAV.DBZ")) == kav);
    for (const auto& name : side_files) EXPECT_EQ(read_file(dir_.file(name)), "half made");
    EXPECT_FALSE(fs::exists(dir_.file("kav.bak")));
    EXPECT_FALSE(fs::exists(dir_.file("kav.dmg")));
  }
}

TEST_F(PackBackup, AnOldBackupOfOursIsReplacedAndItsJournalNeverApplied) {
  const std::string backup = dir_.file("kav.bak");
  // An old backup of another file, with a hot journal of a change that was cut short.
  fs::copy_file(dir_.file("TAX.DBZ"), backup);
  {
    SqlFile old(backup, kav::test::SqlMode::ReadWrite);
    old.run("PRAGMA cache_size = 1");
    old.run("BEGIN");
    old.run("UPDATE TAXinfo SET Notes = 'half-done'");
    fs::copy_file(backup + "-journal", dir_.file("saved-journal"));
    old.run("ROLLBACK");
  }
  fs::copy_file(dir_.file("saved-journal"), backup + "-journal");
  // And the half-written backup a killed pack left.
  kav::test::write_file(dir_.file("kav.bak.new"), std::string(70'000, 'h'));
  const auto before = rows(dir_.file("KAV.DBZ"), "KAVinfo");
  const auto result = pack(dir_, "KAV.DBZ");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_FALSE(fs::exists(backup + "-journal"));
  EXPECT_FALSE(fs::exists(dir_.file("kav.bak.new")));
  SqlFile made(backup);
  EXPECT_EQ(made.integrity(), "ok");
  EXPECT_EQ(rows(backup, "KAVinfo"), before);
}

// A hard link is a name like any other: replacing it leaves the file it shares untouched.
TEST_F(PackBackup, AnOldBackupThatIsAHardLinkIsReplacedAsAName) {
  for (const char* shared : {"TAX.DBZ", "KAV.DBZ"}) {
    SCOPED_TRACE(shared);
    fs::create_hard_link(dir_.file(shared), dir_.file("kav.bak"));
    const auto tax = read_file(dir_.file("TAX.DBZ"));
    const auto kav_rows = rows(dir_.file("KAV.DBZ"), "KAVinfo");
    const auto result = pack(dir_, "KAV.DBZ");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read_file(dir_.file("TAX.DBZ")), tax);
    EXPECT_EQ(rows(dir_.file("KAV.DBZ"), "KAVinfo"), kav_rows);
    EXPECT_EQ(rows(dir_.file("kav.bak"), "KAVinfo"), kav_rows);
    EXPECT_EQ(fs::hard_link_count(dir_.file("KAV.DBZ")), 1u);
    EXPECT_EQ(fs::hard_link_count(dir_.file("TAX.DBZ")), 1u);
    fs::remove(dir_.file("kav.bak"));
  }
}

// Through the utility: the pack of each file refuses a backup name that is a link, and the
// utility deletes the name afterwards as it always does; nothing the link reaches changes.
TEST_F(PackBackup, TheUtilitysPackNeverWritesThroughALink) {
  ASSERT_EQ(symlink(PACK_TOOL_PATH, dir_.file("ISAMPACK.EXE").c_str()), 0);
  fs::create_symlink(outside_.file("passwd"), dir_.file("kav.bak"));
  fs::create_symlink(dir_.file("KAV.DBZ"), dir_.file("tax.bak"));
  const auto kav_rows = rows(dir_.file("KAV.DBZ"), "KAVinfo");
  const auto tax = read_file(dir_.file("TAX.DBZ"));
  const std::string passwd = read_file(outside_.file("passwd"));
  const auto result =
      kav::test::run_redirected({KAVUTIL_PATH, {}, dir_.path(), {"LANG=C.UTF-8"}}, "4\nk\n\n");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("KAV.DBZ: kav.bak is a symbolic link"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("TAX.DBZ: tax.bak is a symbolic link"), std::string::npos)
      << result.out;
  EXPECT_EQ(read_file(outside_.file("passwd")), passwd);
  EXPECT_EQ(read_file(dir_.file("TAX.DBZ")), tax);
  EXPECT_EQ(rows(dir_.file("KAV.DBZ"), "KAVinfo"), kav_rows);
  EXPECT_EQ(SqlFile(dir_.file("KAV.DBZ")).integrity(), "ok");
  EXPECT_FALSE(fs::exists(dir_.file("kav.bak")));
  EXPECT_FALSE(fs::exists(dir_.file("tax.bak")));
}

}  // namespace
