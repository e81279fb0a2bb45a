// The repair and pack tools run as programs over database files made by the table store, on
// redirected output and on a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store/table_store.h"
#include "tests/harness/child_process.h"
#include "tests/harness/maintenance_fixtures.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/unprivileged.h"
#include "tools/side_files.h"

namespace {

using kav::test::Launch;
using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using kav::test::fixtures::exists;
using kav::test::fixtures::inode_of;
using kav::test::fixtures::size_of;

// KAV.DBZ as the store makes it: the sample's locations and the utility's five indexes.
void make_location_file(const std::string& path) {
  kav::test::fixtures::make_location_file(path, kav::rebuild_index_set());
}

std::vector<std::string> all_rows(const std::string& path) {
  return kav::test::fixtures::table_rows(path, "KAVinfo");
}

std::string integrity(const std::string& path) {
  return SqlFile(path).integrity();
}

// Runs a tool in the directory. Unprivileged runs go through setpriv as "nobody" when the
// tests run as root, so that file permissions hold for the tool.
RunResult run_tool(const std::string& tool, std::vector<std::string> args, const TempDir& dir,
                   bool unprivileged = false) {
  Launch launch{tool, std::move(args), dir.path(), {}};
  if (unprivileged && geteuid() == 0) {
    launch.args.insert(launch.args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                             kav::test::reachable_program(tool)});
    launch.program = "/usr/bin/setpriv";
    launch.environment.push_back(kav::test::kRealClock);
  }
  return kav::test::run_redirected(launch, "");
}

// Makes the directory usable by the unprivileged runs.
void open_directory(const TempDir& dir, mode_t mode) {
  ASSERT_EQ(chmod(dir.path().c_str(), mode), 0);
}

TEST(ToolArguments, HelpVersionAndWrongUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool on_stdout;
  };
  const Case cases[] = {
      {{"--help"}, 0, true}, {{"--version"}, 0, true},
      {{}, 2, false},        {{"KAV.DBZ", "TAX.DBZ"}, 2, false},
      {{"-x"}, 2, false},    {{"--help", "x"}, 2, false},
  };
  TempDir dir;
  for (const std::string tool : {REPAIR_TOOL_PATH, PACK_TOOL_PATH}) {
    const std::string name = tool.substr(tool.rfind('/') + 1);
    for (const auto& c : cases) {
      SCOPED_TRACE(name + " with " + std::to_string(c.args.size()) + " argument(s)");
      const auto result = run_tool(tool, c.args, dir);
      EXPECT_EQ(result.status, c.status);
      const std::string& shown = c.on_stdout ? result.out : result.err;
      EXPECT_NE(shown.find(name), std::string::npos) << shown;
      EXPECT_EQ((c.on_stdout ? result.err : result.out), "");
    }
  }
}

TEST(BackupName, LowerCaseStemWithBak) {
  const std::pair<std::string, std::string> cases[] = {
      {"KAV.DBZ", "kav.bak"}, {"TAX.DBZ", "tax.bak"}, {"Some/Dir/Ab.C.DBZ", "Some/Dir/ab.c.bak"},
      {"NAME", "name.bak"},   {".DBZ", ".dbz.bak"},   {"dir.x/FILE", "dir.x/file.bak"},
  };
  for (const auto& [file, backup] : cases) EXPECT_EQ(kav::tools::backup_name(file), backup) << file;
}

class PackTool : public ::testing::Test {
 protected:
  void SetUp() override {
    make_location_file(kav_);
    SqlFile db(kav_, kav::test::SqlMode::ReadWrite);
    db.run("DELETE FROM KAVinfo WHERE rowid % 4 <> 0");
    before_ = all_rows(kav_);
  }
  TempDir dir_;
  std::string kav_ = dir_.file("KAV.DBZ");
  std::vector<std::string> before_;
};

TEST_F(PackTool, BacksUpThenCompactsInPlace) {
  const ino_t inode = inode_of(kav_);
  const off_t size = size_of(kav_);
  const auto result = run_tool(PACK_TOOL_PATH, {"KAV.DBZ"}, dir_);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("kav.bak"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(std::to_string(size)), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(std::to_string(size_of(kav_))), std::string::npos) << result.out;
  EXPECT_EQ(inode_of(kav_), inode);
  EXPECT_LT(size_of(kav_), size * 2 / 3);
  EXPECT_EQ(all_rows(kav_), before_);
  EXPECT_EQ(integrity(kav_), "ok");
  ASSERT_TRUE(exists(dir_.file("kav.bak")));
  EXPECT_EQ(all_rows(dir_.file("kav.bak")), before_);
  EXPECT_EQ(integrity(dir_.file("kav.bak")), "ok");
}

TEST_F(PackTool, AStoreHoldingTheFileSeesThePackedFile) {
  kav::store::TableStore store;
  store.open_table(kav_, "KAVinfo", 1, kav::kLocationLayout);
  store.set_current_index(1, "Zip");
  const auto result = run_tool(PACK_TOOL_PATH, {"KAV.DBZ"}, dir_);
  ASSERT_EQ(result.status, 0) << result.out;

  auto record = kav::blank_record<kav::LocationRecord>();
  kav::put_text(record.zip_code, "00000X");
  kav::put_text(record.state, "ZZ");
  store.insert(1, kav::record_bytes(record));
  store.seek_equal(1, {"00000x"});
  ASSERT_FALSE(store.at_end(1));
  auto found = kav::blank_record<kav::LocationRecord>();
  store.retrieve(1, kav::record_bytes(found));
  EXPECT_EQ(kav::text_of(found.state), "ZZ");
  store.close();
  EXPECT_EQ(all_rows(kav_).size(), before_.size() + 1);
  EXPECT_EQ(integrity(kav_), "ok");
}

// Bad input: the tool fails with a report and the database keeps every byte.
TEST_F(PackTool, FailsCleanlyAndKeepsTheFile) {
  struct Case {
    const char* what;
    mode_t directory_mode;
    mode_t file_mode;
    bool backup_left;
  };
  const Case cases[] = {
      {"folder without room for the backup", 0555, 0666, false},
      {"read-only database file", 0777, 0444, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(dir_.file("kav.bak").c_str());
    ASSERT_EQ(chmod(kav_.c_str(), c.file_mode), 0);
    open_directory(dir_, c.directory_mode);
    const std::string bytes = kav::test::read_file(kav_);
    const auto result = run_tool(PACK_TOOL_PATH, {"KAV.DBZ"}, dir_, true);
    open_directory(dir_, 0700);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("KAV.DBZ: "), std::string::npos) << result.out;
    EXPECT_EQ(kav::test::read_file(kav_), bytes);
    EXPECT_EQ(exists(dir_.file("kav.bak")), c.backup_left);
    EXPECT_FALSE(exists(dir_.file("kav.bak-journal")));
  }
}

TEST(PackToolInput, MissingAndForeignFilesAreRefused) {
  TempDir dir;
  auto result = run_tool(PACK_TOOL_PATH, {"KAV.DBZ"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists(dir.file("KAV.DBZ")));
  EXPECT_FALSE(exists(dir.file("kav.bak")));

  std::string noise(8192, '\0');
  std::mt19937 random(5);
  for (char& c : noise) c = static_cast<char>(random());
  kav::test::write_file(dir.file("TAX.DBZ"), noise);
  result = run_tool(PACK_TOOL_PATH, {"TAX.DBZ"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(kav::test::read_file(dir.file("TAX.DBZ")), noise);
  EXPECT_FALSE(exists(dir.file("tax.bak")));
}

// A pack killed while it waits for the file (another reader holds it) leaves the file whole.
TEST_F(PackTool, KilledHalfWayLosesNothing) {
  SqlFile reader(kav_);
  reader.run("BEGIN");
  reader.value("SELECT count(*) FROM KAVinfo");

  kav::test::ChildOptions options;
  options.launch = {PACK_TOOL_PATH, {"KAV.DBZ"}, dir_.path(), {}};
  kav::test::ChildProcess pack(options);
  const bool backed_up = pack.wait_for_output("backup written");
  pack.kill_now();
  const int status = pack.wait();
  reader.run("COMMIT");

  EXPECT_TRUE(backed_up) << pack.output();
  EXPECT_EQ(status, 128 + SIGKILL) << pack.output();
  EXPECT_EQ(all_rows(kav_), before_);
  EXPECT_EQ(integrity(kav_), "ok");
}

// Writes noise over one whole page of the file.
void damage_page(const std::string& path, long page) {
  constexpr long kPage = 4096;
  std::string noise(kPage, '\0');
  std::mt19937 random(static_cast<unsigned>(page));
  for (char& c : noise) c = static_cast<char>(random());
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * kPage);
  file.write(noise.data(), kPage);
}

// A leaf page in the middle of the b-tree of the table or of one of its indexes.
long leaf_page(const std::string& path, bool of_index) {
  SqlFile db(path);
  const std::string name = of_index ? db.value(
                                          "SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                          "tbl_name = 'KAVinfo' ORDER BY name LIMIT 1")
                                    : "KAVinfo";
  const auto pages = db.rows(
      "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY pageno", {name});
  return std::stol(pages.at(pages.size() / 2).at(0));
}

// The rows that can still be read one by one from the damaged file.
std::vector<std::string> readable_rows(const std::string& path, std::size_t count) {
  SqlFile db(path);
  std::vector<std::string> rows;
  for (std::size_t id = 1; id <= count; ++id) {
    for (const auto& row :
         db.readable_rows("SELECT rowid, * FROM KAVinfo WHERE rowid = ?1", {std::to_string(id)}))
      rows.push_back(kav::test::joined_row(row));
  }
  return rows;
}

TEST(RepairTool, SoundFileIsReindexedAndKept) {
  TempDir dir;
  const std::string kav = dir.file("KAV.DBZ");
  make_location_file(kav);
  const auto before = all_rows(kav);
  const ino_t inode = inode_of(kav);
  const auto result = run_tool(REPAIR_TOOL_PATH, {"KAV.DBZ"}, dir);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("no damage found"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Indexes rebuilt"), std::string::npos) << result.out;
  EXPECT_EQ(all_rows(kav), before);
  EXPECT_EQ(inode_of(kav), inode);
}

TEST(RepairTool, SalvagesEveryReadableRowFromADamagedPage) {
  struct Case {
    const char* what;
    bool index_page;
  };
  for (const Case c : {Case{"index page", true}, Case{"table page", false}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string kav = dir.file("KAV.DBZ");
    make_location_file(kav);
    const auto before = all_rows(kav);
    damage_page(kav, leaf_page(kav, c.index_page));
    ASSERT_NE(integrity(kav), "ok");
    const auto readable = readable_rows(kav, before.size());
    const ino_t inode = inode_of(kav);

    const auto result = run_tool(REPAIR_TOOL_PATH, {"KAV.DBZ"}, dir);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(integrity(kav), "ok");
    EXPECT_EQ(inode_of(kav), inode);
    const auto after = all_rows(kav);
    EXPECT_EQ(after, readable);
    if (c.index_page) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_LT(after.size(), before.size());
      EXPECT_GT(after.size(), before.size() * 9 / 10);
    }
    const std::string lost = std::to_string(before.size() - after.size()) + " rows lost";
    const std::string kept = std::to_string(after.size()) + " rows kept";
    EXPECT_NE(result.out.find("problem(s) found"), std::string::npos) << result.out;
    if (result.out.find("Damage remains") != std::string::npos) {
      EXPECT_NE(result.out.find(kept + ", " + lost), std::string::npos) << result.out;
    } else {
      EXPECT_TRUE(c.index_page) << result.out;
    }
    // The indexes are all there again and answer.
    SqlFile db(kav);
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_schema WHERE type = 'index'"), "5");
    EXPECT_EQ(db.value("SELECT count(*) FROM KAVinfo"), std::to_string(after.size()));
  }
}

// On a terminal the salvage draws its progress in place; the screen then holds the report row
// by row exactly as it reads redirected, nothing of the progress left.
TEST(RepairTool, OnATerminalTheReportStandsAsItReadsRedirected) {
  TempDir dir;
  make_location_file(dir.file("KAV.DBZ"));
  damage_page(dir.file("KAV.DBZ"), leaf_page(dir.file("KAV.DBZ"), false));
  TempDir copy;
  kav::test::write_file(copy.file("KAV.DBZ"), kav::test::read_file(dir.file("KAV.DBZ")));
  const auto redirected = run_tool(REPAIR_TOOL_PATH, {"KAV.DBZ"}, copy);
  ASSERT_NE(redirected.out.find("Damage remains"), std::string::npos) << redirected.out;

  kav::test::Screen screen(Launch{REPAIR_TOOL_PATH, {"KAV.DBZ"}, dir.path(), {}});
  EXPECT_EQ(screen.wait_exit(), 0) << screen.screen_text();
  std::istringstream report(redirected.out);
  int row = 1;
  for (std::string line; std::getline(report, line); ++row)
    EXPECT_EQ(screen.full_row(row), line + std::string(80 - line.size(), ' ')) << row;
  EXPECT_EQ(screen.cursor(), std::make_pair(row, 1)) << screen.screen_text();
  for (; row <= 25; ++row) EXPECT_EQ(screen.row(row), "") << screen.screen_text();
}

TEST(RepairTool, UnrepairableFilesAreLeftAsTheyWere) {
  TempDir dir;
  std::string noise(8192, '\0');
  std::mt19937 random(9);
  for (char& c : noise) c = static_cast<char>(random());
  kav::test::write_file(dir.file("TAX.DBZ"), noise);
  auto result = run_tool(REPAIR_TOOL_PATH, {"TAX.DBZ"}, dir);
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(kav::test::read_file(dir.file("TAX.DBZ")), noise);

  const std::string kav = dir.file("KAV.DBZ");
  make_location_file(kav);
  damage_page(kav, leaf_page(kav, false));
  ASSERT_EQ(chmod(kav.c_str(), 0444), 0);
  open_directory(dir, 0777);
  const std::string bytes = kav::test::read_file(kav);
  result = run_tool(REPAIR_TOOL_PATH, {"KAV.DBZ"}, dir, true);
  open_directory(dir, 0700);
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_NE(result.out.find("may not be written"), std::string::npos) << result.out;
  EXPECT_EQ(kav::test::read_file(kav), bytes);

  result = run_tool(REPAIR_TOOL_PATH, {"MISSING.DBZ"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "MISSING.DBZ: no such file; nothing was done.\n");
  EXPECT_FALSE(exists(dir.file("MISSING.DBZ")));
  ASSERT_EQ(mkdir(dir.file("FOLDER.DBZ").c_str(), 0755), 0);
  result = run_tool(PACK_TOOL_PATH, {"FOLDER.DBZ"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "FOLDER.DBZ: no such file; nothing was done.\n");
}

}  // namespace
