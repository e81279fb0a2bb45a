// Where kavrate export --output writes: a regular file, written over whole, or a new name. A
// FIFO, a folder, a symbolic link or a device node under the name is refused with a message
// that says what it is, with status 255; nothing is written, the name and whatever a link leads
// to stay as they were. "-" is standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/device_node.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::TempDir;

constexpr int kLines = 200;

std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

// What stands under the name and where a link leads, the name itself looked at.
std::string state_of(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (!S_ISLNK(info.st_mode)) return "mode " + std::to_string(info.st_mode);
  char target[4096];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return "link to " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
}

class ExportTarget : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = std::make_unique<TempDir>();
    kav::test::write_location_database(base_->path(), kLines);
    kav::test::write_tax_database(base_->path(), kLines);
  }
  static void TearDownTestSuite() { base_.reset(); }
  void SetUp() override {
    kav::test::copy_databases(base_->path(), dir_.path());
    kav::test::write_file(dir_.file("victim.csv"), "kept\n");
  }

  RunResult export_to(const std::string& output) {
    return kav::test::run_kavrate(dir_, {"export", "--output", output});
  }

  // The export refused with the message naming what stands there, and nothing changed in the
  // folder: no temporary file, the name as it was, the linked file as it was.
  void expect_refused(const std::string& name, const std::string& kind) {
    const std::string before = state_of(dir_.file(name));
    const std::set<std::string> names = names_in(dir_);
    const RunResult run = export_to(name);
    EXPECT_EQ(run.status, 255) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_NE(run.err.find("kavrate: " + name + " is " + kind +
                           "; --output writes a regular file or a new name"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(state_of(dir_.file(name)), before) << name;
    EXPECT_EQ(names_in(dir_), names) << name;
    EXPECT_EQ(kav::test::read_file(dir_.file("victim.csv")), "kept\n");
  }

  static inline std::unique_ptr<TempDir> base_;
  TempDir dir_;
};

TEST_F(ExportTarget, AFifoIsRefused) {
  ASSERT_EQ(mkfifo(dir_.file("rates.csv").c_str(), 0644), 0);
  expect_refused("rates.csv", "a FIFO");
}

TEST_F(ExportTarget, ASymbolicLinkIsRefusedWhereverItLeads) {
  ASSERT_EQ(symlink("victim.csv", dir_.file("rates.csv").c_str()), 0);
  expect_refused("rates.csv", "a symbolic link");
  ASSERT_EQ(symlink("nowhere.csv", dir_.file("dangling.csv").c_str()), 0);
  expect_refused("dangling.csv", "a symbolic link");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("nowhere.csv")));
}

TEST_F(ExportTarget, AFolderIsRefused) {
  ASSERT_EQ(mkdir(dir_.file("rates").c_str(), 0755), 0);
  expect_refused("rates", "a folder");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("rates")));
}

TEST_F(ExportTarget, ADeviceNodeIsRefused) {
  if (const auto refused = kav::test::make_character_device(dir_.file("device")))
    GTEST_SKIP() << *refused;
  expect_refused("device", "a character device");
  EXPECT_TRUE(kav::test::is_that_character_device(dir_.file("device")));
}

// A regular file is written over whole and a new name made; "-" is standard output.
TEST_F(ExportTarget, ARegularFileANewNameOrStandardOutput) {
  const RunResult to_standard_output = kav::test::run_kavrate(dir_, {"export"});
  ASSERT_EQ(to_standard_output.status, 0) << to_standard_output.err;
  ASSERT_NE(to_standard_output.out, "");

  const RunResult dash = export_to("-");
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, to_standard_output.out);

  const RunResult over = export_to("victim.csv");
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_EQ(kav::test::read_file(dir_.file("victim.csv")), to_standard_output.out);

  const RunResult made = export_to("new.csv");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(kav::test::read_file(dir_.file("new.csv")), to_standard_output.out);
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"KAV.DBZ", "TAX.DBZ", "new.csv", "victim.csv"}));
}

}  // namespace
