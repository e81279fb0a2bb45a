// A TAX.DBZ whose journal or pending changes' table another program made in another shape is
// refused by every writer of both programs with status 255 and a message, its bytes as they
// were; the tables as the repair makes them again are ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/damage.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;

// The moment the programs take as now, in UTC; the writers' apply-due runs on the day its change
// is due.
constexpr char kEntered[] = "2026-12-24 12:00:00";
constexpr char kDue[] = "2027-01-01 12:00:00";

std::vector<std::string> at(const std::string& moment) {
  return kav::test::held_clock(moment, {"TZ=UTC0"});
}

class ForeignTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { databases_.make({{"TX", "6.25"}, {"PR", "11.5"}}, at(kEntered)); }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override {
    databases_.copy_to(dir_);
    // A change pending for the day the writers below apply, and one more to cancel.
    for (const char* effective : {"2027-01-01", "2027-02-01"}) {
      ASSERT_EQ(
          kavrate({"schedule", "--effective", effective, "--yes", "county", "TX", "Harris", "+1"})
              .status,
          0);
    }
  }

  RunResult kavrate(std::vector<std::string> args) {
    const std::string moment = args.front() == "apply-due" ? kDue : kEntered;
    return kav::test::run_kavrate(dir_, std::move(args), "", at(moment));
  }

  // The table made again, rows and indexes kept, from its statement with `from` replaced.
  void remake(const std::string& table, const std::string& from, const std::string& to) {
    SqlFile file(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
    std::string sql = file.value("SELECT sql FROM sqlite_schema WHERE name = ?1", {table});
    const auto at = sql.find(from);
    ASSERT_NE(at, std::string::npos) << sql;
    sql.replace(at, from.size(), to);
    const auto indexes = file.lines(
        "SELECT sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql NOT NULL",
        {table});
    file.run("ALTER TABLE " + table + " RENAME TO Old");
    file.run(sql);
    file.run("INSERT INTO " + table + " SELECT * FROM Old; DROP TABLE Old");
    for (const auto& index : indexes) file.run(index);
  }

  static kav::test::demofiles::SuiteDatabases databases_;
  TempDir dir_;
};

kav::test::demofiles::SuiteDatabases ForeignTablesTest::databases_;

TEST_F(ForeignTablesTest, EveryWriterRefusesATableOfAnotherShapeAndWritesNothing) {
  struct Case {
    const char* name;
    const char* table;
    const char* from;
    const char* to;
    const char* found;
  };
  const Case cases[] = {
      {"a TEXT id", "TAXbatch", "id INTEGER PRIMARY KEY", "id TEXT PRIMARY KEY",
       "(\"column id TEXT KEY 1\" where \"column id INTEGER KEY 1\" belongs)"},
      {"rows with row ids and no key", "TAXchange", ", PRIMARY KEY (batch, zip)) WITHOUT ROWID",
       ")", "(\"table TAXchange\" where \"table TAXchange WITHOUT ROWID\" belongs)"},
      {"a pending change's date a number", "TAXpending", "effective TEXT", "effective INTEGER",
       "(\"column effective INTEGER NOT NULL\" where \"column effective TEXT NOT NULL\" belongs)"},
  };
  const std::vector<std::vector<std::string>> writers = {
      {"change", "--yes", "state", "TX", "+1"},
      {"undo", "2"},
      {"import", "--accept-review", "vendor.csv"},
      {"schedule", "--effective", "2027-03-01", "--yes", "state", "PR", "+1"},
      {"cancel", "2"},
      {"apply-due"},
  };
  kav::test::write_file(dir_.file("vendor.csv"),
                        kav::test::demofiles::vendor_table({{"75001", "TX"}}, {{"TX", "7.5"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    remake(c.table, c.from, c.to);
    const std::string bytes = kav::test::read_file(dir_.file("TAX.DBZ"));
    const std::string message = std::string("TAX.DBZ is refused: its table ") + c.table +
                                " is not as this system makes it " + c.found +
                                "; nothing was written";
    for (const auto& args : writers) {
      SCOPED_TRACE(args[0]);
      const RunResult run = kavrate(args);
      EXPECT_EQ(run.status, 255) << run.out << run.err;
      EXPECT_NE(run.err.find("kavrate: " + message), std::string::npos) << run.err;
      EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), bytes);
    }
    const auto pass = kav::test::run_redirected({KAVUTIL_PATH, {}, dir_.path(), {}},
                                                "1\n1\nTX\nY\n+0.25\nY\nY\nQ\nQ\n");
    EXPECT_EQ(pass.status, 255) << pass.out;
    EXPECT_NE(pass.out.find(message), std::string::npos) << pass.out;
    EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), bytes);
  }
}

// The repair makes a damaged file's tables again from what SQLite parsed of them (names quoted,
// CHECK constraints left out): the journal and the pending changes it makes are in our shape.
TEST_F(ForeignTablesTest, TheTablesTheRepairMakesAgainAreOurs) {
  const std::string tax = dir_.file("TAX.DBZ");
  const auto leaves = kav::test::leaf_pages(tax, "TAXinfo");
  ASSERT_GT(leaves.size(), 2u);
  kav::test::damage_page(tax, leaves[leaves.size() / 2]);
  const auto repair =
      kav::test::run_redirected({REPAIR_TOOL_PATH, {"TAX.DBZ"}, dir_.path(), {}}, "");
  ASSERT_EQ(repair.status, 0) << repair.out << repair.err;
  ASSERT_NE(repair.out.find("copying every readable row"), std::string::npos) << repair.out;
  const RunResult change = kavrate({"change", "--yes", "state", "PR", "+1"});
  EXPECT_EQ(change.status, 0) << change.err;
  const RunResult due = kavrate({"apply-due"});
  EXPECT_EQ(due.status, 0) << due.err;
  EXPECT_EQ(SqlFile(tax).value(
                "SELECT group_concat(status) FROM (SELECT status FROM TAXpending ORDER BY id)"),
            "applied,pending");
}

}  // namespace
