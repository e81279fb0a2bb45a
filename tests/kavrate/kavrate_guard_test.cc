// kavrate's guard rails over the sample's databases: a change is read by one strict rule, a write
// with warnings waits for its review, a target's reach is shown, and undo asks as change does.
// Wherever nothing may be written, both files stay byte for byte as they were.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using nlohmann::json;

// The zip codes of WY's Cheyenne (all in Laramie county), a zip code of PA's Beaver county that
// also lies in Allegheny, and one that lies in Beaver alone.
constexpr const char kCheyenne[] = "82001";
constexpr const char kBeaverAndAllegheny[] = "15001";
constexpr const char kBeaverOnly[] = "15009";

// The day every program of these tests takes as today, in UTC: a change scheduled for it is due
// at once.
constexpr const char kToday[] = "2027-03-10";

// The environment of every run: the clock held at noon of that day, in UTC.
std::vector<std::string> held_today() {
  return kav::test::held_clock(std::string(kToday) + " 12:00:00", {"TZ=UTC0"});
}

class KavrateGuardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    databases_.make({{"WY", "4"}, {"RI", "7"}, {"PA", "6"}, {"TX", "6.25"}}, held_today());
  }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override { databases_.copy_to(dir_); }

  RunResult kavrate(std::vector<std::string> args, const std::string& input = "") {
    return kav::test::run_kavrate(dir_, std::move(args), input, held_today());
  }
  // Both files as bytes.
  std::string files() {
    return kav::test::read_file(dir_.file("KAV.DBZ")) + kav::test::read_file(dir_.file("TAX.DBZ"));
  }
  std::string rate(const std::string& zip) {
    return SqlFile(dir_.file("TAX.DBZ"))
        .value("SELECT TaxNum FROM TAXinfo WHERE ZipCode = '" + zip + "'");
  }
  std::string last_note() {
    return SqlFile(dir_.file("TAX.DBZ"))
        .value("SELECT coalesce(note, '') FROM TAXbatch ORDER BY id DESC LIMIT 1");
  }
  std::string last_batch() {
    return SqlFile(dir_.file("TAX.DBZ")).value("SELECT max(id) FROM TAXbatch");
  }
  std::string file(const std::string& name, const std::string& text) {
    kav::test::write_file(dir_.file(name), text);
    return name;
  }

  static kav::test::demofiles::SuiteDatabases databases_;
  TempDir dir_;
};

kav::test::demofiles::SuiteDatabases KavrateGuardTest::databases_;

// What the rate keeper found, each as its command now answers it: refused, or warned and held
// for review, and nothing written.
TEST_F(KavrateGuardTest, EachFindingIsRefusedOrHeldAndWritesNothing) {
  struct Case {
    const char* finding;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;  // on standard error or, for a preview, standard output
  };
  const std::string forms = "[+|-]digits[.digits] or [+|-].digits";
  const Case cases[] = {
      {"1 comma",
       {"change", "--yes", "city", "RI", "NEWPORT", "7,25"},
       2,
       {"the change \"7,25\" is not a rate change", forms}},
      {"1 two points", {"change", "--yes", "city", "RI", "NEWPORT", "7.2.5"}, 2, {"\"7.2.5\""}},
      {"1 letters after", {"change", "--yes", "city", "RI", "NEWPORT", "7.25abc"}, 2, {forms}},
      {"1 two signs", {"change", "--yes", "city", "RI", "NEWPORT", "+-1"}, 2, {forms}},
      {"1 exponent", {"change", "--yes", "city", "RI", "NEWPORT", "1e1"}, 2, {forms}},
      {"1 letters before", {"change", "--yes", "city", "RI", "NEWPORT", "abc7.25"}, 2, {forms}},
      {"1 point last", {"change", "--yes", "city", "RI", "NEWPORT", "7."}, 2, {forms}},
      {"1 preview too", {"preview", "city", "RI", "NEWPORT", "7,25"}, 2, {forms}},
      {"1 schedule too",
       {"schedule", "--yes", "--effective", "2099-01-01", "city", "RI", "NEWPORT", "7,25"},
       2,
       {forms}},
      {"1 county-at rate",
       {"change", "--yes", "county-at", "TX", "Dallas", "6,25", "+1"},
       2,
       {"the rate \"6,25\" is not a rate"}},
      {"2 below zero without a terminal",
       {"change", "--yes", "city", "WY", "CHEYENNE", "-100"},
       3,
       {"6 rates would fall below 0", "6 rates would move by more than 3 points",
        "kavrate change: needs review: nothing written (--accept-review writes it)"}},
      {"2 above twenty", {"change", "--yes", "state", "RI", "+15"}, 3, {"would rise above 20"}},
      {"2 schedule",
       {"schedule", "--yes", "--effective", "2099-01-01", "state", "RI", "+15"},
       3,
       {"would rise above 20", "kavrate schedule: needs review"}},
      {"4 preview shows the shared zip codes",
       {"preview", "county", "PA", "Beaver", "+0.5"},
       3,
       {"15 zip codes of the target also lie in another county",
        "shared: 15001 also lies in Allegheny, PA",
        "15026 also lies in Allegheny, PA; "
        "Washington, PA"}},
      {"4 change of a county with shared zip codes",
       {"change", "--yes", "county", "PA", "Beaver", "+0.5"},
       3,
       {"shared: 15001 also lies in Allegheny, PA", "kavrate change: needs review"}},
      {"7 schedule without locations",
       {"schedule", "--yes", "--effective", "2099-01-01", "county", "TX", "Nowhere", "+1"},
       1,
       {"kavrate schedule: no location matches TX Nowhere; nothing scheduled"}},
      {"7 change without locations",
       {"change", "--yes", "county", "TX", "  Nowhere ", "+1"},
       1,
       {"kavrate change: no location matches TX Nowhere; nothing changed"}},
      {"7 county-at rate nobody has",
       {"change", "--yes", "county-at", "TX", "Dallas", "9", "+1"},
       1,
       {"kavrate change: no tax record matches TX Dallas at 9.0000; nothing changed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finding);
    const std::string before = files();
    const RunResult run = kavrate(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const auto& text : c.says)
      EXPECT_NE((run.err + run.out).find(text), std::string::npos) << run.out << run.err;
    EXPECT_EQ(files(), before);
  }
}

TEST_F(KavrateGuardTest, ChangesAndImportsReadRatesByOneRule) {
  // An import's rate and a change that sets a rate: accepted alike, refused alike.
  const char* const words[] = {"7.25",  ".25", "007", "0.5", "7,25",   "7.",
                               "7.2.5", "1e1", "abc", ".",   "7.25abc"};
  for (const char* word : words) {
    SCOPED_TRACE(word);
    const std::string accepted =
        kavrate({"preview", "city", "RI", "NEWPORT", word}).status == 2 ? "refused" : "read";
    const RunResult import =
        kavrate({"import", "--dry-run",
                 file("rates.csv", "zip,state,rate\n02840,RI,\"" + std::string(word) + "\"\n")});
    const bool row_refused = import.err.find("refused") != std::string::npos;
    EXPECT_EQ(row_refused ? "refused" : "read", accepted) << import.out << import.err;
  }
}

TEST_F(KavrateGuardTest, AnAcceptedReviewIsWrittenAndOnRecord) {
  const RunResult change =
      kavrate({"change", "--yes", "--accept-review", "city", "WY", "CHEYENNE", "-100"});
  ASSERT_EQ(change.status, 0) << change.err;
  EXPECT_EQ(rate(kCheyenne), "-96.0000");
  EXPECT_EQ(last_note(),
            "review accepted: 6 rates would fall below 0; 6 rates would move by more than 3 "
            "points");
  const std::string batch = last_batch();
  const RunResult history = kavrate({"history", "--batch", batch});
  EXPECT_NE(history.err.find("note: review accepted: 6 rates would fall below 0"),
            std::string::npos)
      << history.err;

  // Taking it back moves the rates by 100 points again: a review as well.
  const std::string changed = files();
  const RunResult held = kavrate({"undo", "--yes", batch});
  EXPECT_EQ(held.status, 3) << held.err;
  EXPECT_NE(held.err.find("kavrate undo: needs review: nothing written"), std::string::npos);
  EXPECT_EQ(files(), changed);
  const RunResult dry_run = kavrate({"undo", "--dry-run", batch});
  EXPECT_EQ(dry_run.status, 0) << dry_run.err;
  EXPECT_NE(dry_run.err.find("WY: 6 tax records put back, 0 removed, 0 added"), std::string::npos)
      << dry_run.err;
  EXPECT_NE(dry_run.err.find("warning: 6 rates would move by more than 3 points"),
            std::string::npos);
  EXPECT_EQ(files(), changed);
  const RunResult undo = kavrate({"undo", "--yes", "--accept-review", batch});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(rate(kCheyenne), "4.0000");
  EXPECT_EQ(last_note(), "review accepted: 6 rates would move by more than 3 points");

  // An import asking for a review, accepted.
  const std::string table = file("wy.csv", "zip,state,rate\n82001,WY,9.0000\n");
  EXPECT_EQ(kavrate({"import", table}).status, 3);
  EXPECT_EQ(rate(kCheyenne), "4.0000");
  const RunResult import = kavrate({"import", "--accept-review", table});
  ASSERT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(rate(kCheyenne), "9.0000");
  EXPECT_NE(last_note().find("review accepted: "), std::string::npos) << last_note();
}

TEST_F(KavrateGuardTest, SharedZipCodesAreListedAndLeftOutOnRequest) {
  const RunResult preview =
      kavrate({"--format", "json", "preview", "county", "PA", "Beaver", "+.5"});
  ASSERT_EQ(preview.status, 3) << preview.err;
  const json rows = json::parse(preview.out)["rows"];
  ASSERT_EQ(rows.size(), 30u);
  for (const auto& row : rows) {
    if (row["zip"] == kBeaverAndAllegheny) {
      EXPECT_EQ(row["shared"], "Allegheny, PA");
    }
    if (row["zip"] == kBeaverOnly) {
      EXPECT_TRUE(row["shared"].is_null());
    }
  }
  const RunResult skipped =
      kavrate({"--format", "json", "preview", "--skip-shared", "county", "PA", "Beaver", "+.5"});
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_EQ(json::parse(skipped.out)["rows"].size(), 15u);

  const RunResult change =
      kavrate({"change", "--yes", "--skip-shared", "county", "PA", "Beaver", "+.5"});
  ASSERT_EQ(change.status, 0) << change.err;
  EXPECT_NE(change.err.find("15 tax records changed"), std::string::npos) << change.err;
  EXPECT_EQ(rate(kBeaverAndAllegheny), "6.0000");
  EXPECT_EQ(rate(kBeaverOnly), "6.5000");
  EXPECT_EQ(last_note().rfind("left out 15 zip codes shared with another county: 15001, ", 0), 0u)
      << last_note();

  // Scheduled the same way, the change leaves them out when it is applied.
  const RunResult schedule = kavrate({"schedule", "--yes", "--skip-shared", "--effective", kToday,
                                      "county", "PA", "Beaver", "+.5"});
  ASSERT_EQ(schedule.status, 0) << schedule.err;
  const RunResult applied = kavrate({"apply-due"});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(rate(kBeaverAndAllegheny), "6.0000");
  EXPECT_EQ(rate(kBeaverOnly), "7.0000");
  EXPECT_EQ(last_note().rfind("left out 15 zip codes shared", 0), 0u) << last_note();
}

TEST_F(KavrateGuardTest, ApplyDueHoldsAChangeWithWarningsUntilItsReviewIsAccepted) {
  const std::string today = kToday;
  // Entered as an older kavrate entered it: without a review, in a file before versions.
  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
      .run(
          "PRAGMA user_version = 0; CREATE TABLE IF NOT EXISTS TAXpending (id INTEGER PRIMARY KEY, "
          "effective TEXT NOT "
          "NULL, target_kind TEXT NOT NULL, state TEXT NOT NULL, place TEXT NOT NULL, at_rate "
          "TEXT NOT NULL, change TEXT NOT NULL, login TEXT NOT NULL, time TEXT NOT NULL, status "
          "TEXT NOT NULL DEFAULT 'pending', batch INTEGER, closed_login TEXT, closed_time TEXT);"
          "CREATE INDEX IF NOT EXISTS TAXpending_due ON TAXpending (status, effective, id);"
          "INSERT INTO TAXpending (effective, target_kind, state, place, at_rate, change, "
          "login, time) VALUES ('" +
          today + "', 'city', 'WY', 'CHEYENNE', '', '-100', 'keeper', '" + today + "T00:00:00Z')");
  // Brought up to date by the first run that opens it.
  ASSERT_EQ(kavrate({"pending"}).status, 0);
  const std::string before = files();
  const RunResult held = kavrate({"apply-due"});
  EXPECT_EQ(held.status, 3) << held.out << held.err;
  EXPECT_NE((held.out + held.err).find("change 1 needs review"), std::string::npos) << held.out;
  EXPECT_EQ(files(), before);

  const RunResult accepted = kavrate({"apply-due", "--accept-review"});
  ASSERT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(rate(kCheyenne), "-96.0000");
  EXPECT_EQ(last_note().rfind("review accepted: 6 rates would fall below 0", 0), 0u);

  // A review accepted when the change is scheduled holds when it is applied.
  const RunResult schedule = kavrate({"schedule", "--yes", "--accept-review", "--effective", today,
                                      "city", "WY", "CHEYENNE", "4"});
  ASSERT_EQ(schedule.status, 0) << schedule.err;
  const RunResult applied = kavrate({"apply-due"});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(rate(kCheyenne), "4.0000");
  EXPECT_NE(last_note().find("(when scheduled)"), std::string::npos) << last_note();
}

TEST_F(KavrateGuardTest, UndoAsksOnATerminalWhatItPutsBackPerState) {
  ASSERT_EQ(kavrate({"change", "--yes", "state", "RI", "+1"}).status, 0);
  const std::string batch = last_batch();
  const std::string changed = files();
  // As the rate keeper pasted it: the output piped on, the terminal still standard input.
  const std::string command =
      std::string(KAVRATE_PATH) + " undo " + batch + " | tail -2; echo status $?";
  for (const char* reply : {"n", "y"}) {
    SCOPED_TRACE(reply);
    kav::test::Screen screen({"/bin/sh", {"-c", command}, dir_.path(), held_today()}, 25, 200);
    screen.wait_for_text("RI: ");
    screen.wait_for_text("tax records put back, 0 removed, 0 added");
    screen.wait_for_text("Undo batch " + batch + "? [y/N]");
    screen.type(reply);
    screen.press_enter();
    screen.wait_for_text("status 0");
    EXPECT_EQ(screen.wait_exit(), 0);
    if (std::string(reply) == "n") {
      EXPECT_EQ(files(), changed);
    }
  }
  EXPECT_EQ(rate("02840"), "7.0000");
  // --yes answers the question before it is asked.
  ASSERT_EQ(kavrate({"change", "--yes", "state", "RI", "+1"}).status, 0);
  const std::string again = last_batch();
  kav::test::Screen screen(
      {"/bin/sh",
       {"-c", std::string(KAVRATE_PATH) + " undo --yes " + again + "; echo status $?"},
       dir_.path(),
       held_today()},
      25, 200);
  screen.wait_for_text("status 0");
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(rate("02840"), "7.0000");
}

}  // namespace
