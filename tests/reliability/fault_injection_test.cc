// Faults from outside: a full disk (a file-size limit on the program, so writes fail with EFBIG)
// during the generator's load, the rate pass and the pack; a read-only database file; a file
// locked by another process; a tool that hangs until killed. Each ends in a clear report with
// status 255, or a wait with a clear outcome, and nothing committed is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/lock_wait.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::ChildOptions;
using kav::test::ChildProcess;
using kav::test::milliseconds;
using kav::test::read_file;
using kav::test::SqlFile;
using kav::test::TempDir;

namespace fs = std::filesystem;

constexpr int kLines = 4'000;
constexpr const char kPass[] = "1\n1\nTX\nY\n+.5\nY\nY\n\n\n";
constexpr const char kRebuild[] = "2\nk\n";
constexpr const char kPack[] = "4\nk\n";
constexpr const char kRepair[] = "3\nk\n";
// Longer than the store waits for a locked file before it reports it (five seconds), with room
// for the pass itself under the sanitizers.
constexpr milliseconds kLockWait{30'000};

using Outcome = kav::test::ChildOutcome;

// The report of a failure as the error report prints it, without the code location.
std::string report_of(const std::string& message, const std::string& program) {
  return "\n" + message + " in module " + program + " at address ";
}

// One directory with the two databases, and the programs run in it.
class Workspace {
 public:
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }

  void make_databases(int lines = kLines) {
    kav::test::write_location_database(dir_.path(), lines);
    kav::test::write_tax_database(dir_.path(), lines);
  }
  void add_tool(const char* built, const char* name) { fs::copy_file(built, file(name)); }

  ChildOptions options(const std::string& program, const std::string& input) const {
    return kav::test::utf8_run(program, dir_.path(), input);
  }

  Outcome run(const std::string& program, const std::string& input) const {
    return kav::test::run_to_end(options(program, input));
  }
  // A run that meets a lock held throughout: the program reports it after the short wait.
  Outcome run_locked_out(const std::string& program, const std::string& input) const {
    ChildOptions locked_out = options(program, input);
    locked_out.launch.environment.push_back(kav::test::short_lock_wait_setting());
    return kav::test::run_to_end(locked_out);
  }
  Outcome run_limited(const std::string& program, const std::string& input,
                      std::int64_t bytes) const {
    ChildOptions limited = options(program, input);
    limited.file_size_limit = static_cast<rlim_t>(bytes);
    return kav::test::run_to_end(limited);
  }

  // Every field of every tax row, in row id order.
  kav::test::SqlRows tax_rows() const {
    SqlFile tax(file("TAX.DBZ"));
    return tax.rows(
        "SELECT rowid, ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo ORDER BY rowid");
  }

  void expect_sound(const std::string& name) const {
    SqlFile db(file(name));
    EXPECT_EQ(db.integrity(), "ok") << name;
  }

  std::int64_t size_of(const std::string& name) const {
    return static_cast<std::int64_t>(fs::file_size(file(name)));
  }

 private:
  TempDir dir_;
};

// The full disk.

TEST(FullDisk, DuringTheGeneratorLoadKeepsTheOldFile) {
  Workspace w;
  w.make_databases(500);
  const std::string old_file = read_file(w.file("KAV.DBZ"));
  kav::test::write_zct_set(w.path(), 20'000);

  const Outcome full = w.run_limited(KAVGEN_PATH, "YES\n", 256 * 1024);
  EXPECT_EQ(full.status, 255);
  EXPECT_NE(full.out.find(report_of("Disk full", "kavgen")), std::string::npos)
      << full.out.substr(full.out.size() - std::min<std::size_t>(400, full.out.size()));
  EXPECT_EQ(read_file(w.file("KAV.DBZ")), old_file);
  EXPECT_FALSE(fs::exists(w.file("KAV.DBZ.new")));

  // With room again the same run builds the new file.
  EXPECT_EQ(w.run(KAVGEN_PATH, "YES\n").status, 0);
  SqlFile location(w.file("KAV.DBZ"));
  EXPECT_EQ(location.rows("SELECT count(*) FROM KAVinfo")[0][0], "20000");
}

TEST(FullDisk, DuringTheRatePassChangesNothing) {
  Workspace w;
  w.make_databases();
  const auto before = w.tax_rows();
  // The pass adds tax records, so the file must grow beyond its size.
  const Outcome full = w.run_limited(KAVUTIL_PATH, kPass, w.size_of("TAX.DBZ"));
  EXPECT_EQ(full.status, 255) << full.out;
  EXPECT_NE(full.out.find(report_of("Disk full", "kavutil")), std::string::npos) << full.out;
  w.expect_sound("TAX.DBZ");
  w.expect_sound("KAV.DBZ");
  EXPECT_EQ(w.tax_rows(), before);

  EXPECT_EQ(w.run(KAVUTIL_PATH, kPass).status, 0);
  EXPECT_NE(w.tax_rows(), before);
  w.expect_sound("TAX.DBZ");
}

// The pack tool writes the backup first and then compacts in place; a limit below the file's
// size stops the backup, one at its size lets the backup through and stops the compaction.
TEST(FullDisk, DuringThePackLosesNothing) {
  struct Case {
    const char* what;
    std::int64_t below_size;  // the limit is the larger file's size less this
    int status;
    const char* shown;
  };
  const Case cases[] = {
      {"backup cannot be written", 4096, 255, "\nFile not found in module kavutil at address "},
      {"compaction cannot be done", 0, 0, "cannot be compacted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    w.make_databases();
    w.add_tool(PACK_TOOL_PATH, "ISAMPACK.EXE");
    const std::string kav = read_file(w.file("KAV.DBZ"));
    const auto tax = w.tax_rows();
    const std::int64_t limit = std::max(w.size_of("KAV.DBZ"), w.size_of("TAX.DBZ")) - c.below_size;
    const Outcome full = w.run_limited(KAVUTIL_PATH, kPack, limit);
    EXPECT_EQ(full.status, c.status) << full.out;
    EXPECT_NE(full.out.find(c.shown), std::string::npos) << full.out;
    EXPECT_EQ(read_file(w.file("KAV.DBZ")), kav);
    EXPECT_EQ(w.tax_rows(), tax);
    w.expect_sound("KAV.DBZ");
    w.expect_sound("TAX.DBZ");
    EXPECT_FALSE(fs::exists(w.file("kav.bak")));
    EXPECT_FALSE(fs::exists(w.file("tax.bak")));
  }
}

// A read-only database file: the program may read it, and the first write is refused with a
// clear report; the file stays as it was. As root the programs run as "nobody", so that the
// file's permissions hold for them.
TEST(ReadOnlyFile, RefusesTheFirstWriteAndStaysAsItWas) {
  struct Case {
    const char* what;
    const char* read_only;
    const char* program;
    const char* input;
    const char* program_name;
  };
  const Case cases[] = {
      {"rate pass on a read-only TAX.DBZ", "TAX.DBZ", KAVUTIL_PATH, kPass, "kavutil"},
      {"rebuild of a read-only KAV.DBZ", "KAV.DBZ", KAVUTIL_PATH, kRebuild, "kavutil"},
      {"rebuild of a read-only TAX.DBZ", "TAX.DBZ", KAVUTIL_PATH, kRebuild, "kavutil"},
      {"generator over a read-only KAV.DBZ", "KAV.DBZ", KAVGEN_PATH, "YES\n", "kavgen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    w.make_databases();
    kav::test::write_zct_set(w.path(), 100);
    fs::permissions(w.path(), fs::perms::all);
    for (const char* name : {"KAV.DBZ", "TAX.DBZ"})
      fs::permissions(w.file(name),
                      name == std::string(c.read_only)
                          ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                          : fs::perms::all);
    const std::string before = read_file(w.file(c.read_only));
    ChildOptions options = w.options(c.program, c.input);
    options.unprivileged = true;
    const Outcome outcome = kav::test::run_to_end(options);
    EXPECT_EQ(outcome.status, 255) << outcome.out;
    EXPECT_NE(outcome.out.find(report_of("Path/File access error", c.program_name)),
              std::string::npos)
        << outcome.out.substr(outcome.out.size() - std::min<std::size_t>(600, outcome.out.size()));
    EXPECT_EQ(read_file(w.file(c.read_only)), before);
    w.expect_sound("KAV.DBZ");
    w.expect_sound("TAX.DBZ");
  }
}

// Another process's write transaction on TAX.DBZ, held by a connection of the test. The store
// waits for the lock (a few seconds; the short wait where the lock is held throughout) and then
// reports it; the other process's work stays.
class LockedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    w_.make_databases();
    before_ = w_.tax_rows();
    other_ = std::make_unique<SqlFile>(w_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
  }
  // The other process's change: the Notes of the first tax record.
  void change_in_other_process(const char* how) {
    ASSERT_EQ(other_->execute(how), SQLITE_OK);
    ASSERT_EQ(other_->execute("UPDATE TAXinfo SET Notes = 'changed elsewhere' WHERE rowid = 1"),
              SQLITE_OK);
  }
  void commit_other() { ASSERT_EQ(other_->execute("COMMIT"), SQLITE_OK); }
  std::string other_note() { return w_.tax_rows()[0][3]; }

  Workspace w_;
  kav::test::SqlRows before_;
  std::unique_ptr<SqlFile> other_;
};

TEST_F(LockedFile, HeldThroughTheRunIsReportedAndItsWorkStays) {
  change_in_other_process("BEGIN IMMEDIATE");
  // Reading is not blocked by a write transaction, so the utility starts; its pass waits.
  const Outcome outcome = w_.run_locked_out(KAVUTIL_PATH, kPass);
  EXPECT_EQ(outcome.status, 255) << outcome.out;
  EXPECT_NE(outcome.out.find(report_of("Database file is locked by another program", "kavutil")),
            std::string::npos)
      << outcome.out;
  commit_other();
  auto expected = before_;
  expected[0][3] = "changed elsewhere";
  EXPECT_EQ(w_.tax_rows(), expected);
  w_.expect_sound("TAX.DBZ");
}

TEST_F(LockedFile, ExclusiveAtStartUpIsReported) {
  change_in_other_process("BEGIN EXCLUSIVE");
  const Outcome outcome = w_.run_locked_out(KAVUTIL_PATH, "\n");
  EXPECT_EQ(outcome.status, 255) << outcome.out;
  EXPECT_NE(outcome.out.find(report_of("Database file is locked by another program", "kavutil")),
            std::string::npos)
      << outcome.out;
  commit_other();
  EXPECT_EQ(other_note(), "changed elsewhere");
  w_.expect_sound("TAX.DBZ");
}

TEST_F(LockedFile, ReleasedWhileThePassWaitsLetsThePassThrough) {
  ChildOptions options = w_.options(KAVUTIL_PATH, "1\n1\nTX\nY\n+.5\nY\n");
  options.keep_input_open = true;
  ChildProcess child(options);
  ASSERT_TRUE(child.wait_for_output("Perform Update?  "));
  change_in_other_process("BEGIN IMMEDIATE");
  child.write_input("Y\n\n\n");
  child.close_input();
  // While the lock is held the pass writes nothing: no count is shown.
  EXPECT_FALSE(child.wait_for_output("Updated:", milliseconds(1500)));
  EXPECT_TRUE(child.running());
  commit_other();
  EXPECT_EQ(child.wait(kLockWait), 0) << child.output();
  EXPECT_NE(child.output().find("Updated:"), std::string::npos);
  const auto after = w_.tax_rows();
  EXPECT_EQ(after[0][3], "changed elsewhere");
  EXPECT_NE(after, before_);
  w_.expect_sound("TAX.DBZ");
}

// The tools' process ids as the hanging tool records them; every one the test has not killed
// is killed when the test ends, however it ends.
class RecordedTools {
 public:
  explicit RecordedTools(std::string file) : file_(std::move(file)) {}
  ~RecordedTools() {
    for (pid_t pid : read())
      if (std::find(killed_.begin(), killed_.end(), pid) == killed_.end()) ::kill(pid, SIGKILL);
  }
  RecordedTools(const RecordedTools&) = delete;
  RecordedTools& operator=(const RecordedTools&) = delete;

  std::vector<pid_t> read() const {
    std::vector<pid_t> pids;
    std::ifstream in(file_);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
  }
  void kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    killed_.push_back(pid);
  }

 private:
  std::string file_;
  std::vector<pid_t> killed_;
};

// A tool that never ends by itself: the utility waits for it however long it takes, and a
// tool that is killed ends the run through the break path, the other file untouched.
TEST(HangingTool, TheUtilityWaitsAndAKilledToolEndsTheRun) {
  Workspace w;
  w.make_databases(200);
  kav::test::write_file(w.file("ISAMREPR.EXE"),
                        "#!/bin/sh\necho $$ >> tool.pids\nexec sleep 600\n");
  fs::permissions(w.file("ISAMREPR.EXE"), fs::perms::owner_all);
  const std::string kav = read_file(w.file("KAV.DBZ"));
  const std::string tax = read_file(w.file("TAX.DBZ"));
  ChildProcess child(w.options(KAVUTIL_PATH, kRepair));
  RecordedTools tools(w.file("tool.pids"));
  std::vector<pid_t> pids;
  for (int tries = 0; tries < 1500 && pids.empty(); ++tries) {
    std::this_thread::sleep_for(milliseconds(10));
    pids = tools.read();
  }
  ASSERT_EQ(pids.size(), 1u) << child.output();
  // The utility waits for the tool: it is still there and has not gone on.
  EXPECT_TRUE(child.running());
  EXPECT_EQ(child.output().find("Repair Complete"), std::string::npos);
  tools.kill(pids.back());
  EXPECT_EQ(child.wait(), 0) << child.output();
  EXPECT_NE(child.output().find("*Break*"), std::string::npos) << child.output();
  EXPECT_EQ(child.output().find("Repair Complete"), std::string::npos);
  EXPECT_EQ(read_file(w.file("tool.pids")), std::to_string(pids.back()) + "\n");
  EXPECT_EQ(read_file(w.file("KAV.DBZ")), kav);
  EXPECT_EQ(read_file(w.file("TAX.DBZ")), tax);
}

}  // namespace
