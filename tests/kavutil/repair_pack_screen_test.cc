// Main-menu choices "3" and "4" in a pseudo-terminal: the presence check of the tool, the two
// runs in order, the backups deleted after a pack, the completion text at row 24, and nothing
// left of a salvage's progress line once the report stands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/damage.h"
#include "tests/harness/maintenance_fixtures.h"
#include "tests/harness/screen.h"

namespace {

using kav::test::Screen;
using kav::test::TempDir;
using kav::test::fixtures::exists;
using kav::test::fixtures::size_of;

// Both files with every index of the utility, and the tools' folder as the current one.
class ToolRun : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  // A new folder with both files, for each case of a table.
  void fresh() {
    screen_.reset();
    folder_ = std::make_unique<TempDir>();
    kav::test::fixtures::make_location_file(folder_->file("KAV.DBZ"), kav::rebuild_index_set(),
                                            5000);
    kav::test::fixtures::make_tax_file(folder_->file("TAX.DBZ"), true);
  }
  void install(const std::string& name, const std::string& program) {
    ASSERT_EQ(symlink(program.c_str(), folder_->file(name).c_str()), 0);
  }
  // A tool of the test's own: a shell script that notes each command line in calls.txt.
  void install_script(const std::string& name, const std::string& body) {
    kav::test::write_file(folder_->file(name),
                          "#!/bin/sh\necho \"$# $1\" >> calls.txt\n" + body + "\n");
    ASSERT_EQ(chmod(folder_->file(name).c_str(), 0755), 0);
  }
  std::string calls() {
    return exists(folder_->file("calls.txt")) ? kav::test::read_file(folder_->file("calls.txt"))
                                              : "";
  }
  // Starts the utility and gives the menu reply.
  Screen& choose(const std::string& reply, std::vector<std::string> environment = {}) {
    screen_ = std::make_unique<Screen>(
        kav::test::Launch{KAVUTIL_PATH, {}, folder_->path(), std::move(environment)});
    screen_->wait_for_row(11, "Please enter your selection:");
    screen_->type(reply + "\r");
    return *screen_;
  }
  // The key ends the wait; the menu is drawn afresh and the program quits.
  void back_to_menu_and_quit() {
    Screen& screen = *screen_;
    screen.type("4");
    screen.wait_for_row(24, "");
    screen.wait_for_row(11, "Please enter your selection:");
    screen.wait_settled();
    EXPECT_EQ(screen.row(3), "1.  Modify Tax Rates Globally") << screen.screen_text();
    EXPECT_EQ(screen.row(12), "") << screen.screen_text();
    EXPECT_EQ(screen.cursor(), std::make_pair(11, 31)) << screen.screen_text();
    screen.type("q\r");
    EXPECT_EQ(screen.wait_exit(), 0);
  }

  std::unique_ptr<TempDir> folder_;
  std::unique_ptr<Screen> screen_;
};

struct Operation {
  const char* reply;
  const char* tool;
  const char* missing;
  const char* completion;
};
constexpr Operation kRepair{"3", "ISAMREPR.EXE",
                            "ISAMREPR.EXE can not be located - repairs not possible.",
                            "Repair Complete . . ."};
constexpr Operation kPack{"4", "ISAMPACK.EXE",
                          "ISAMPACK.EXE can not be located - packing not possible.",
                          "Packing Complete . . ."};

TEST_F(ToolRun, AMissingToolRunsNothing) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"no file", [](const std::string&) {}},
      {"no execute permission",
       [](const std::string& path) { kav::test::write_file(path, "#!/bin/sh\n: > ran.txt\n"); }},
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
      {"found only along the search path", [](const std::string& path) {
         const std::string bin = path.substr(0, path.rfind('/')) + "/bin";
         mkdir(bin.c_str(), 0755);
         const std::string tool = bin + path.substr(path.rfind('/'));
         kav::test::write_file(tool, "#!/bin/sh\n: > ran.txt\n");
         ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
       }}};
  for (const Operation& operation : {kRepair, kPack}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(operation.tool) + ": " + c.what);
      fresh();
      c.make(folder_->file(operation.tool));
      Screen& screen = choose(operation.reply, {"PATH=" + folder_->file("bin") + ":/usr/bin:/bin"});
      screen.wait_for_row(12, operation.missing);
      screen.wait_settled();
      EXPECT_EQ(screen.cursor(), std::make_pair(13, 1)) << screen.screen_text();
      EXPECT_EQ(screen.row(11), std::string("Please enter your selection:  ") + operation.reply);
      back_to_menu_and_quit();
      EXPECT_FALSE(exists(folder_->file("ran.txt")));
    }
  }
}

TEST_F(ToolRun, RepairRunsOverBothFilesInOrder) {
  install("ISAMREPR.EXE", REPAIR_TOOL_PATH);
  const auto kav_rows = kav::test::fixtures::table_rows(folder_->file("KAV.DBZ"), "KAVinfo");
  Screen& screen = choose("3");
  screen.wait_for_row(24, kRepair.completion);
  const std::string text = screen.screen_text();
  const auto kav = text.find("KAV.DBZ: no damage found.");
  const auto tax = text.find("TAX.DBZ: no damage found.");
  ASSERT_NE(kav, std::string::npos) << text;
  ASSERT_NE(tax, std::string::npos) << text;
  EXPECT_LT(kav, tax) << text;
  EXPECT_EQ(screen.full_row(24).substr(0, 60),
            std::string(kRepair.completion) + std::string(60 - 21, ' '));
  EXPECT_EQ(screen.cursor(), std::make_pair(24, 22));
  back_to_menu_and_quit();
  EXPECT_EQ(kav::test::fixtures::table_rows(folder_->file("KAV.DBZ"), "KAVinfo"), kav_rows);
}

// A damaged TAX.DBZ: the tool draws its progress on the utility's terminal while it copies, and
// the report that follows stands in its place.
TEST_F(ToolRun, ARepairThatSalvagesLeavesItsReportWithoutItsProgress) {
  install("ISAMREPR.EXE", REPAIR_TOOL_PATH);
  const std::string tax = folder_->file("TAX.DBZ");
  const auto leaves = kav::test::leaf_pages(tax, "TAXinfo");
  ASSERT_GT(leaves.size(), 4u);
  kav::test::damage_page(tax, leaves[leaves.size() / 2]);
  Screen& screen = choose("3");
  screen.wait_for_row(24, kRepair.completion);
  const std::string text = screen.screen_text();
  const auto copying = text.find("Damage remains: copying every readable row into a fresh file.");
  ASSERT_NE(copying, std::string::npos) << text;
  int kept = 0;
  for (int row = 12; row <= 23; ++row)
    if (screen.row(row).starts_with("  TAXinfo: ")) kept = row;
  ASSERT_GT(kept, 0) << text;
  // The report's line where the progress stood, nothing of the progress after it.
  const std::string line = screen.row(kept);
  EXPECT_TRUE(line.ends_with(" rows lost")) << text;
  EXPECT_EQ(line.find("% read"), std::string::npos) << text;
  EXPECT_NE(text.find("TAX.DBZ is sound again."), std::string::npos) << text;
  back_to_menu_and_quit();
}

TEST_F(ToolRun, PackShrinksBothFilesAndTheUtilityGoesOnUsingThem) {
  install("ISAMPACK.EXE", PACK_TOOL_PATH);
  {
    kav::test::SqlFile kav(folder_->file("KAV.DBZ"), kav::test::SqlMode::ReadWrite);
    kav.run("DELETE FROM KAVinfo WHERE rowid % 5 <> 0");
    kav::test::SqlFile tax(folder_->file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
    tax.run("DELETE FROM TAXinfo WHERE rowid % 5 <> 0");
  }
  const auto kav_rows = kav::test::fixtures::table_rows(folder_->file("KAV.DBZ"), "KAVinfo");
  const auto tax_rows = kav::test::fixtures::table_rows(folder_->file("TAX.DBZ"), "TAXinfo");
  const off_t kav_size = size_of(folder_->file("KAV.DBZ"));
  const off_t tax_size = size_of(folder_->file("TAX.DBZ"));

  Screen& screen = choose("4");
  screen.wait_for_row(24, kPack.completion);
  const std::string text = screen.screen_text();
  EXPECT_LT(text.find("KAV.DBZ: packed"), text.find("TAX.DBZ: packed")) << text;
  EXPECT_NE(text.find("TAX.DBZ: packed"), std::string::npos) << text;
  EXPECT_FALSE(exists(folder_->file("kav.bak")));
  EXPECT_FALSE(exists(folder_->file("tax.bak")));
  EXPECT_LT(size_of(folder_->file("KAV.DBZ")), kav_size / 2);
  EXPECT_LT(size_of(folder_->file("TAX.DBZ")), tax_size);
  EXPECT_EQ(kav::test::fixtures::table_rows(folder_->file("KAV.DBZ"), "KAVinfo"), kav_rows);
  EXPECT_EQ(kav::test::fixtures::table_rows(folder_->file("TAX.DBZ"), "TAXinfo"), tax_rows);

  // The utility, still running with both tables open, rewrites every index of the packed
  // files.
  screen.type("x");
  screen.wait_for_row(11, "Please enter your selection:");
  screen.type("2\r");
  screen.wait_for_row(15, "    Task Completed ... Press any key");
  back_to_menu_and_quit();
  kav::test::SqlFile kav(folder_->file("KAV.DBZ"));
  EXPECT_EQ(kav.integrity(), "ok");
  EXPECT_EQ(kav::test::fixtures::table_rows(folder_->file("KAV.DBZ"), "KAVinfo"), kav_rows);
  EXPECT_EQ(kav::test::fixtures::indexes_in_file(folder_->file("TAX.DBZ"), "TAXinfo").size(), 2u);
}

// Tools of the test's own: what the utility does with their outcome.
TEST_F(ToolRun, TheToolsExitStatusIsNotExamined) {
  const std::string long_line(70, 'X');
  install_script(kRepair.tool, "printf '\\033[24;1H" + long_line + "'\nexit 3");
  Screen& screen = choose(kRepair.reply);
  screen.wait_for_text(kRepair.completion);
  screen.wait_settled();
  EXPECT_EQ(calls(), "1 KAV.DBZ\n1 TAX.DBZ\n");
  const std::string row = screen.full_row(24);
  EXPECT_EQ(row.substr(0, 60), std::string(kRepair.completion) +
                                   std::string(60 - std::string(kRepair.completion).size(), ' '));
  EXPECT_EQ(row.substr(60, 10), "XXXXXXXXXX");
  back_to_menu_and_quit();
}

// A tool cut short by a signal, Ctrl+C typed while it runs among them, ends the run through
// the break path: the other file is not touched and no completion is claimed.
TEST_F(ToolRun, AToolEndedByASignalTakesTheBreakPath) {
  struct Case {
    const char* what;
    Operation operation;
    std::string body;
    bool control_c;
  };
  const Case cases[] = {
      {"a repair killed half-way", kRepair, "kill -KILL $$", false},
      {"a pack killed after its backup", kPack,
       "case $1 in KAV.DBZ) : > kav.bak ;; *) : > tax.bak ;; esac\nkill -KILL $$", false},
      {"Ctrl+C during the repair", kRepair, "echo started\nexec sleep 600", true},
      {"Ctrl+C during the pack", kPack, "echo started\nexec sleep 600", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    install_script(c.operation.tool, c.body);
    const std::string tax = kav::test::read_file(folder_->file("TAX.DBZ"));
    Screen& screen = choose(c.operation.reply);
    if (c.control_c) {
      screen.wait_for_text("started");
      screen.type("\x03");
    }
    screen.wait_for_text("*Break*");
    screen.wait_for_text("Press any key to return to system");
    EXPECT_EQ(screen.screen_text().find(c.operation.completion), std::string::npos);
    screen.type(" ");
    EXPECT_EQ(screen.wait_exit(), 0);
    EXPECT_EQ(calls(), "1 KAV.DBZ\n");
    EXPECT_EQ(kav::test::read_file(folder_->file("TAX.DBZ")), tax);
    EXPECT_FALSE(exists(folder_->file("tax.bak")));
  }
}

TEST_F(ToolRun, APackThatLeavesNoBackupStopsWithFileNotFound) {
  install_script("ISAMPACK.EXE", "exit 0");
  Screen& screen = choose("4");
  screen.wait_for_text("File not found in module kavutil at address");
  screen.wait_for_text("Press any key to return to system");
  const std::string text = screen.screen_text();
  const auto report = text.find("File not found in module kavutil at address ");
  ASSERT_NE(report, std::string::npos) << text;
  EXPECT_TRUE(kav::test::fixtures::ends_with_code_location(text.substr(report, 44 + 9))) << text;
  screen.type(" ");
  EXPECT_EQ(screen.wait_exit(), 255);
  EXPECT_EQ(calls(), "1 KAV.DBZ\n");
}

}  // namespace
