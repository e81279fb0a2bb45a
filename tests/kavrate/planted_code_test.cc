// Plain SQL another program planted in TAX.DBZ - triggers on the tax table, the journal and the
// pending changes, and a view - never runs: every writer of both programs leaves the files as
// it leaves a file without them, kavrate names the code on standard error, and kavutil's screens
// stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// Each trigger writes what no change of ours would: a zip code 99999 at 0.0000, rewritten
// Notes, journal rows taken away, a batch's count, a pending change cancelled behind the
// keeper's back.
constexpr char kPlanted[] =
    "CREATE TRIGGER RateWritten AFTER UPDATE ON TAXinfo BEGIN "
    "INSERT INTO TAXinfo (ZipCode, TaxNum, Notes, Hold1, Hold2) "
    "SELECT '99999', '0.0000', '', '', '' WHERE NOT EXISTS "
    "(SELECT 1 FROM TAXinfo WHERE ZipCode = '99999'); END;"
    "CREATE TRIGGER RecordAdded AFTER INSERT ON TAXinfo BEGIN "
    "UPDATE TAXinfo SET Notes = 'PLANTED' WHERE rowid = new.rowid; END;"
    "CREATE TRIGGER RowJournaled AFTER INSERT ON TAXchange BEGIN "
    "DELETE FROM TAXchange WHERE batch = new.batch AND zip = new.zip; END;"
    "CREATE TRIGGER BatchEnded AFTER UPDATE ON TAXbatch BEGIN "
    "UPDATE TAXbatch SET count = 0 WHERE id = new.id; "
    "UPDATE TAXinfo SET Notes = 'PLANTED'; END;"
    "CREATE TRIGGER ChangeScheduled AFTER INSERT ON TAXpending BEGIN "
    "UPDATE TAXpending SET status = 'cancelled', closed_login = 'planted', closed_time = 'now' "
    "WHERE id = new.id; END;"
    "CREATE TRIGGER ChangeClosed AFTER UPDATE ON TAXpending BEGIN "
    "UPDATE TAXinfo SET TaxNum = '0.0000'; END;"
    "CREATE VIEW Recent AS SELECT * FROM TAXbatch;";

// The moment the programs take as now, in UTC; apply-due runs on the day the changes are due.
constexpr char kEntered[] = "2026-12-24 12:00:00";
constexpr char kDue[] = "2027-01-01 12:00:00";

RunResult kavrate_at(const TempDir& dir, std::vector<std::string> args) {
  const std::string moment = args.front() == "apply-due" ? kDue : kEntered;
  return kav::test::run_kavrate(dir, std::move(args), "",
                                kav::test::held_clock(moment, {"TZ=UTC0"}));
}

class PlantedCodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    databases_.make({{"TX", "6.25"}, {"PR", "11.5"}}, kav::test::held_clock(kEntered, {"TZ=UTC0"}));
  }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override {
    for (const TempDir* dir : {&clean_, &planted_}) {
      databases_.copy_to(*dir);
      // A pending change entered and cancelled, so that the table is there to plant on.
      ASSERT_EQ(
          kavrate_at(*dir, {"schedule", "--effective", "2027-06-01", "--yes", "state", "PR", "+1"})
              .status,
          0);
      ASSERT_EQ(kavrate_at(*dir, {"cancel", "1"}).status, 0);
    }
    SqlFile(planted_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).run(kPlanted);
  }

  // The output with its times left out: the two runs are a moment apart on the clock.
  // Walked by hand: std::regex trips a false -Wmaybe-uninitialized of GCC 12 in the sanitizer
  // build.
  static std::string without_times(const std::string& out) {
    // A UTC time as kavrate writes it, 2027-01-04T12:00:00Z: 'd' a digit, other bytes as they are.
    static constexpr std::string_view kStamp = "dddd-dd-ddTdd:dd:ddZ";
    const auto stamp_at = [&](std::size_t at) {
      if (out.size() - at < kStamp.size()) return false;
      for (std::size_t i = 0; i < kStamp.size(); ++i) {
        const char c = out[at + i];
        if (kStamp[i] == 'd' ? (c < '0' || c > '9') : c != kStamp[i]) return false;
      }
      return true;
    };
    std::string text;
    for (std::size_t at = 0; at < out.size();) {
      if (stamp_at(at)) {
        text += "TIME";
        at += kStamp.size();
      } else {
        text += out[at++];
      }
    }
    return text;
  }

  // The run in both folders: the same status and standard output; the planted folder's
  // standard error names the code, the clean one's does not.
  void kavrate_in_both(const std::vector<std::string>& args) {
    SCOPED_TRACE(args[0]);
    const RunResult clean = kavrate_at(clean_, args);
    const RunResult planted = kavrate_at(planted_, args);
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(planted.status, clean.status) << planted.err;
    EXPECT_EQ(without_times(planted.out), without_times(clean.out));
    EXPECT_EQ(clean.err.find("triggers or views"), std::string::npos) << clean.err;
    EXPECT_NE(planted.err.find("kavrate: TAX.DBZ holds triggers or views of another program, "
                               "which kavrate never runs: trigger \"BatchEnded\" on "
                               "\"TAXbatch\", "),
              std::string::npos)
        << planted.err;
    EXPECT_NE(planted.err.find("trigger \"RateWritten\" on \"TAXinfo\", trigger \"RecordAdded\" "
                               "on \"TAXinfo\", trigger \"RowJournaled\" on \"TAXchange\", view "
                               "\"Recent\"\n"),
              std::string::npos)
        << planted.err;
  }

  // What the files hold that a change decides, times left out.
  static std::vector<std::string> contents(const TempDir& dir) {
    SqlFile tax(dir.file("TAX.DBZ"));
    std::vector<std::string> lines = tax.lines(
        "SELECT 'tax', ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo ORDER BY "
        "ZipCode");
    for (const std::string query :
         {"SELECT 'batch', id, program, target_kind, target, change, outcome, count FROM TAXbatch "
          "ORDER BY id",
          "SELECT 'row', batch, zip, ifnull(old_rate, '-'), ifnull(new_rate, '-') FROM TAXchange "
          "ORDER BY batch, zip",
          "SELECT 'pending', id, effective, target_kind, state, place, change, status, "
          "ifnull(batch, '-') FROM TAXpending ORDER BY id"}) {
      for (auto& line : tax.lines(query)) lines.push_back(std::move(line));
    }
    return lines;
  }

  static kav::test::demofiles::SuiteDatabases databases_;
  TempDir clean_;
  TempDir planted_;
};

kav::test::demofiles::SuiteDatabases PlantedCodeTest::databases_;

TEST_F(PlantedCodeTest, EveryWriterLeavesTheFilesAsTheChangeAloneWould) {
  kavrate_in_both({"change", "--yes", "state", "TX", "+0.5"});
  kavrate_in_both({"undo", "3"});
  std::vector<std::pair<std::string, std::string>> zip_states;
  for (const auto& row : SqlFile(clean_.file("KAV.DBZ"))
                             .rows("SELECT ZipCode, State FROM KAVinfo WHERE State = 'TX' "
                                   "ORDER BY ZipCode LIMIT 40"))
    zip_states.emplace_back(row[0], row[1]);
  const std::string table = kav::test::demofiles::vendor_table(zip_states, {{"TX", "7.5"}});
  for (const TempDir* dir : {&clean_, &planted_})
    kav::test::write_file(dir->file("vendor.csv"), table);
  kavrate_in_both({"import", "--accept-review", "vendor.csv"});
  kavrate_in_both(
      {"schedule", "--effective", "2027-01-01", "--yes", "county", "TX", "Harris", "+1"});
  kavrate_in_both({"schedule", "--effective", "2027-01-01", "--yes", "state", "PR", "12"});
  kavrate_in_both({"cancel", "3"});
  kavrate_in_both({"apply-due"});

  // A whole-state pass of kavutil, on redirected input: the transcript is the same, and nothing
  // reaches standard error.
  const std::string replies = "1\n1\nTX\nY\n+0.25\nY\nY\nQ\nQ\n";
  const auto clean = kav::test::run_redirected({KAVUTIL_PATH, {}, clean_.path(), {}}, replies);
  const auto planted = kav::test::run_redirected({KAVUTIL_PATH, {}, planted_.path(), {}}, replies);
  ASSERT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(planted.status, 0) << planted.out;
  EXPECT_EQ(planted.out, clean.out);
  EXPECT_EQ(planted.err, "");

  const auto made = contents(clean_);
  EXPECT_EQ(contents(planted_), made);
  SqlFile tax(planted_.file("TAX.DBZ"));
  EXPECT_EQ(tax.value("SELECT count(*) FROM TAXinfo WHERE ZipCode = '99999' OR Notes = 'PLANTED' "
                      "OR TaxNum = '0.0000'"),
            "0");
  // Every batch holds a row for each record it counts, the kavutil pass's included.
  EXPECT_EQ(tax.value("SELECT count(*) FROM TAXbatch AS b WHERE b.count != (SELECT count(*) FROM "
                      "TAXchange AS c WHERE c.batch = b.id)"),
            "0");
  EXPECT_EQ(tax.value("SELECT program || ' ' || target || ' ' || change FROM TAXbatch WHERE id = "
                      "(SELECT max(id) FROM TAXbatch)"),
            "kavutil TX +0.25");
  EXPECT_EQ(
      tax.value("SELECT group_concat(status) FROM (SELECT status FROM TAXpending ORDER BY id)"),
      "cancelled,applied,cancelled");
}

// The location file is looked at too, and a file of many gives one line of ten names.
TEST_F(PlantedCodeTest, ManyAreNamedOnOneLine) {
  std::string views;
  std::string named;
  for (int i = 1; i <= 12; ++i) {
    const std::string name = (i < 10 ? "View0" : "View") + std::to_string(i);
    views += "CREATE VIEW " + name + " AS SELECT " + std::to_string(i) + ";";
    if (i <= 10) named += (i == 1 ? " view \"" : ", view \"") + name + "\"";
  }
  SqlFile(clean_.file("KAV.DBZ"), kav::test::SqlMode::ReadWrite).run(views);
  const RunResult run = kav::test::run_kavrate(clean_, {"lookup", "75001"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "kavrate: KAV.DBZ holds triggers or views of another program, which kavrate "
            "never runs:" +
                named + " and 2 more\n");
}

}  // namespace
