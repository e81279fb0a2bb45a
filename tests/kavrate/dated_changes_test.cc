// kavrate's dated changes run as the program over the sample's databases: changes scheduled
// ahead, applied day by day as an unattended daily run would, looked up as of a day, and
// apply-due killed at random moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rates/effective_date.h"
#include "tests/harness/child_process.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/run_checks.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using namespace std::chrono;
using kav::rates::Date;
using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using nlohmann::json;

// The moment the programs take as now while the base files are made and the scenario is
// entered, in UTC; every day of the scenario lies ahead of it.
constexpr const char kEntered[] = "2026-12-24 12:00:00";

// Noon of the day in UTC, for a run on that day.
std::string noon_of(const std::string& day) {
  // noon_of("2026-12-24") gives the same text as kEntered, so a run on the day of entry and a run
  // without a day agree.
  return day + " 12:00:00";
}

// The environment of a program run at the moment, in UTC.
std::vector<std::string> run_at(const std::string& moment) {
  // TZ=UTC0 makes the program's local day the UTC day. Without it the day a run counts as today
  // would follow the zone of the machine the tests run on.
  return kav::test::held_clock(moment, {"TZ=UTC0"});
}

// One change of the scenario, in the words the command line takes, so that schedule and change can
// be given the same ones.
struct Scheduled {
  // Written YYYY-MM-DD, so comparing two of these texts compares the days; the sort, the due check
  // and expected_rate rely on that.
  std::string effective;
  // The target's kind, the state, the county if the kind is county, and the change as the last
  // word. A change with a sign is added or taken away; one without a sign sets the rate.
  std::vector<std::string> words;
  // A cancelled change is scheduled like the others first and cancelled afterwards, so it still
  // uses up an id.
  bool cancelled = false;
  // Entered straight into TAXpending, as a change whose target lost its locations after it was
  // scheduled: schedule itself refuses a target without locations.
  bool entered_directly = false;
};

// Two changes to one state on two quarter starts, an overlapping county change between them,
// a cancelled one, and a target without locations; entered in this order (ids 1 to 5).
const std::vector<Scheduled> kScenario = {
    {"2027-01-01", {"state", "TX", "+0.5"}},
    {"2027-02-15", {"county", "TX", "Harris", "+1"}},
    {"2027-03-01", {"county", "TX", "Dallas", "9"}, true},
    {"2027-04-01", {"state", "TX", "-.25"}},
    {"2027-01-01", {"county", "PR", "Nowhere", "+1"}, false, true},
};

// Options go in args and the scenario's words after them: with({"change", "--yes"}, {"state",
// "TX", "+0.5"}) gives change --yes state TX +0.5. Both lists stay as they were for the caller,
// since args is a copy.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The scenario's indexes in the order the changes apply: by date, then by entry.
std::vector<std::size_t> apply_order() {
  // For this scenario the result is 0, 4, 1, 2, 3, which is ids 1, 5, 2, 3, 4. The cancelled
  // change is still among them, and the callers skip it.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < kScenario.size(); ++i) order.push_back(i);
  // The sort must be stable: indexes 0 and 4 share 2027-01-01, and only their order of entry
  // decides that change 1 comes before change 5.
  std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
    return kScenario[a].effective < kScenario[b].effective;
  });
  return order;
}

// An id or batch of the JSON output, a number there, as a text.
std::string id_text(const json& value) {
  // Reading a number from a JSON null throws, so a row that may have no id has to be tested with
  // is_null first, as the history test does.
  return std::to_string(value.get<std::int64_t>());
}

// The text has the form of Scheduled::effective, so the two can be compared directly.
std::string day_text(Date day) {
  return kav::rates::date_text(day);
}

// The base databases are made once for the suite, and each test works on its own copy in dir_, so
// what one test schedules or applies does not reach the next. The helpers that take a directory
// are static so that they can also work on another copy than the test's own.
class DatedChangesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The expected rates in the tests start from these: 6.25 for Texas and 11.5 for Puerto Rico.
    databases_.make({{"TX", "6.25"}, {"PR", "11.5"}}, run_at(kEntered));
  }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override { copy_base(dir_); }

  static void copy_base(const TempDir& dir) { databases_.copy_to(dir); }

  // A run in the directory at the moment, in the time zone UTC.
  static RunResult kavrate_in(const TempDir& dir, std::vector<std::string> args,
                              const std::string& moment = kEntered) {
    return kav::test::run_kavrate(dir, std::move(args), "", run_at(moment));
  }
  // Runs at kEntered, whatever days the test has already applied with kavrate_on.
  RunResult kavrate(std::vector<std::string> args) { return kavrate_in(dir_, std::move(args)); }
  // A run at noon of the day.
  RunResult kavrate_on(const std::string& day, std::vector<std::string> args) {
    return kavrate_in(dir_, std::move(args), noon_of(day));
  }
  json kavrate_json(std::vector<std::string> args, int status = 0) {
    // The format option goes ahead of the command word. A wrong status is recorded but the output
    // is still parsed, and output that is not JSON makes parse throw, which fails the test.
    args.insert(args.begin(), {"--format", "json"});
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, status) << run.err;
    return json::parse(run.out);
  }

  // Expects a directory without scheduled changes: the entries are made in the order of kScenario,
  // so index i gets id i + 1, and the tests name changes by those ids. The function must return
  // void, because ASSERT_EQ leaves it with a plain return.
  static void schedule_all(const TempDir& dir) {
    for (const auto& s : kScenario) {
      if (s.entered_directly) {
        // This entry is the last, so the schedule runs before it have already made the table. The
        // id is left out of the columns, and as the fifth row it gets the 5 the tests look up.
        // words[2] has to be there, so a change entered this way needs a county, and its words are
        // put into the SQL as they stand, so they cannot hold a quote.
        SqlFile(dir.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
            .run(
                "INSERT INTO TAXpending (effective, target_kind, state, place, at_rate, change, "
                "login, time) VALUES ('" +
                s.effective + "', '" + s.words[0] + "', '" + s.words[1] + "', '" + s.words[2] +
                "', '', '" + s.words[3] + "', 'keeper', '2026-12-24T10:00:00Z')");
        continue;
      }
      // The options come before the target's words, and --yes answers the question ahead of time.
      const auto run =
          kavrate_in(dir, with({"schedule", "--effective", s.effective, "--yes"}, s.words));
      ASSERT_EQ(run.status, 0) << run.err;
    }
    // Cancelling waits until the whole scenario is entered, and finds the change by its id: index
    // 2 is cancelled as change 3.
    for (std::size_t i = 0; i < kScenario.size(); ++i) {
      if (kScenario[i].cancelled) {
        ASSERT_EQ(kavrate_in(dir, {"cancel", std::to_string(i + 1)}).status, 0);
      }
    }
  }

  // Every field of every tax record, by zip code.
  static std::vector<std::string> dump(const TempDir& dir) {
    // The order by zip code lets two dumps from different directories be compared line by line.
    return SqlFile(dir.file("TAX.DBZ"))
        .lines("SELECT ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo ORDER BY ZipCode");
  }

  // The tax table after the first `count` changes not cancelled, each made by hand with
  // kavrate change in the order they apply (by date, then by entry).
  static std::vector<std::string> by_hand(std::size_t count) {
    // The cancelled change is dropped before counting, so count runs over ids 1, 5, 2, 4:
    // by_hand(0) is the untouched base and by_hand(2) has changes 1 and 5.
    std::vector<std::size_t> order;
    for (const std::size_t i : apply_order()) {
      if (!kScenario[i].cancelled) order.push_back(i);
    }
    // A fresh copy of the base, so the test's own databases are neither read nor changed.
    TempDir dir;
    copy_base(dir);
    // The second bound lets a caller pass kScenario.size(), which is 5, although only four changes
    // are left after the cancelled one.
    for (std::size_t n = 0; n < count && n < order.size(); ++n) {
      const auto run = kavrate_in(dir, with({"change", "--yes"}, kScenario[order[n]].words));
      // Status 1 is accepted too, because the change for PR Nowhere finds no locations.
      EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
    }
    return dump(dir);
  }

  // The scheduled changes stored, none without the table.
  std::string pending_count() {
    // The schema is asked first because SQLite refuses a query that names a missing table.
    SqlFile tax(dir_.file("TAX.DBZ"));
    if (tax.value("SELECT count(*) FROM sqlite_schema WHERE name = 'TAXpending'") == "0")
      return "0";
    return tax.value("SELECT count(*) FROM TAXpending");
  }

  // The ids of the scheduled changes applied, each with the in-force day of its batch.
  std::map<std::string, std::string> applied() {
    // The inner join leaves out a change marked applied that has no batch, so such a change is
    // missing from the map and the comparison with the expected ids fails. The in-force day comes
    // from the batch, not from the schedule, so the tests see which day was really recorded.
    std::map<std::string, std::string> ids;
    for (const auto& row : SqlFile(dir_.file("TAX.DBZ"))
                               .rows("SELECT p.id, b.in_force FROM TAXpending AS p JOIN TAXbatch "
                                     "AS b ON b.id = p.batch WHERE p.status = 'applied'")) {
      ids[row[0]] = row[1];
    }
    return ids;
  }

  // The rate a zip code has at the end of the day, worked out here: its rate before any change,
  // then every change not cancelled and in force by the day, in order, that reaches one of its
  // location records.
  std::string expected_rate(const std::string& zip, const std::string& start, Date day) {
    // Traced for a zip code of Harris County that starts at 6.25, on 2027-04-01: +0.5 gives 6.75,
    // +1 gives 7.75, the change for Dallas is cancelled, and -.25 gives 7.5, returned as "7.5000".
    // On 2027-02-14 only the first counts, giving "6.7500".
    SqlFile locations(dir_.file("KAV.DBZ"));
    double rate = std::stod(start);
    for (const std::size_t i : apply_order()) {
      const auto& s = kScenario[i];
      // A change counts from its effective day on, that day included.
      if (s.cancelled || s.effective > day_text(day)) continue;
      const bool county = s.words[0] == "county";
      // For a state change the county is bound as an empty text, which makes the last condition
      // true for any location in the state. One matching location record is enough, and the county
      // is compared without regard to case.
      const std::string reached = locations.value(
          "SELECT count(*) FROM KAVinfo WHERE ZipCode = ?1 AND State = ?2 AND "
          "(?3 = '' OR upper(County) = upper(?3))",
          {zip, s.words[1], county ? s.words[2] : ""});
      if (reached == "0") continue;
      const std::string& change = s.words.back();
      // The sign is cut off before the number is read and applied below, so "-.25" is read as 0.25
      // and then subtracted, while "9" has no sign and would replace the rate.
      const double magnitude =
          std::stod(change[0] == '+' || change[0] == '-' ? change.substr(1) : change);
      rate = change[0] == '+' ? rate + magnitude : change[0] == '-' ? rate - magnitude : magnitude;
    }
    char text[32];
    // Four decimals, as the program writes its rates, because the two are compared as texts.
    std::snprintf(text, sizeof text, "%.4f", rate);
    return text;
  }

  // lookup --on for the days against the rates worked out here.
  void expect_lookups(const std::map<std::string, std::string>& start_rates, const char* moment) {
    // The day before and the day of each change that reaches a sample zip code, and a day long
    // after the last. 31 March also lies after the cancelled change of 1 March, which must leave
    // no trace in the rates.
    const Date days[] = {2026y / December / 31, 2027y / January / 1, 2027y / February / 14,
                         2027y / February / 15, 2027y / March / 31,  2027y / April / 1,
                         2027y / December / 31};
    for (const Date day : days) {
      // The lookup runs at kEntered even after later days have been applied, so the rate must
      // follow from the day asked for and not from the clock. One run asks for the whole set of
      // zip codes.
      std::vector<std::string> args = {"lookup", "--on", day_text(day)};
      for (const auto& [zip, rate] : start_rates) args.push_back(zip);
      const json out = kavrate_json(args);
      std::map<std::string, std::string> found;
      for (const auto& row : out["rows"]) {
        EXPECT_EQ(row["on"], day_text(day));
        found[row["zip"]] = row["rate"];
      }
      for (const auto& [zip, rate] : start_rates) {
        // A zip code missing from the output reads as an empty text here and fails the comparison.
        EXPECT_EQ(found[zip], expected_rate(zip, rate, day))
            << zip << " on " << day_text(day) << ", " << moment;
      }
    }
  }

  // The first zip code of a county.
  std::string zip_in(const std::string& state, const std::string& county) {
    return SqlFile(dir_.file("KAV.DBZ"))
        .value(
            "SELECT ZipCode FROM KAVinfo WHERE State = ?1 AND County = ?2 ORDER BY ZipCode "
            "LIMIT 1",
            {state, county});
  }

  // A zip code of each kind of the scenario, with its rate before any change.
  std::map<std::string, std::string> sample_zips() {
    // Harris is reached by the state changes and its own county change, Dallas by the state
    // changes and the cancelled one, Travis by the state changes alone, and Ponce by none. The
    // rates are read from the tax table as it stands, so this must be called before anything is
    // applied.
    SqlFile tax(dir_.file("TAX.DBZ"));
    std::map<std::string, std::string> zips;
    for (const auto& [state, county] : std::vector<std::pair<std::string, std::string>>{
             {"TX", "Harris"}, {"TX", "Dallas"}, {"TX", "Travis"}, {"PR", "Ponce"}}) {
      const std::string zip = zip_in(state, county);
      zips[zip] = tax.value("SELECT TaxNum FROM TAXinfo WHERE ZipCode = ?1", {zip});
    }
    return zips;
  }

  static kav::test::demofiles::SuiteDatabases databases_;
  // Fresh for each test, since the test framework makes a new fixture object for each one.
  TempDir dir_;
};

kav::test::demofiles::SuiteDatabases DatedChangesTest::databases_;

// A daily run over the whole span, made twice a day: the first run applies what has come due, the
// second must find nothing left. After each day the applied changes are compared with those the
// scenario says are due, and at the end the tax table with the one made by hand.
TEST_F(DatedChangesTest, ApplyDueEveryDayOfASpanMatchesTheChangesMadeByHand) {
  const auto zips = sample_zips();
  schedule_all(dir_);
  expect_lookups(zips, "before any was applied");

  // The span starts two days before the first change and ends two days after the last. The step
  // goes through sys_days because a calendar date has no addition of days; it carries the end of
  // the month and the year, so 2026-12-31 is followed by 2027-01-01.
  for (Date day = 2026y / December / 30; day <= 2027y / April / 3;
       day = Date{sys_days{day} + days{1}}) {
    const std::string today = day_text(day);
    const RunResult first = kavrate_on(today, {"--format", "json", "apply-due"});
    // The day the change without locations applies, the run says so with status 1.
    EXPECT_EQ(first.status, today == "2027-01-01" ? 1 : 0) << today << first.err;
    const RunResult second = kavrate_on(today, {"--format", "json", "apply-due"});
    EXPECT_EQ(second.status, 0) << today << second.err;
    EXPECT_TRUE(json::parse(second.out)["rows"].empty()) << today << ": applied twice";

    // The set grows from day to day: on 2027-02-15 it holds changes 1, 5 and 2. The values matter
    // as well, since each batch has to be in force from the effective day of its change.
    std::map<std::string, std::string> due;
    for (std::size_t i = 0; i < kScenario.size(); ++i) {
      if (!kScenario[i].cancelled && kScenario[i].effective <= today)
        due[std::to_string(i + 1)] = kScenario[i].effective;
    }
    // Stops at the first wrong day, as the days after it would only repeat the difference.
    ASSERT_EQ(applied(), due) << today;
    // On this day changes 1, 5 and 2 are applied and change 4 is still pending, so the lookups
    // have to combine applied batches with a scheduled change.
    if (today == "2027-02-20") expect_lookups(zips, "half-way");
  }
  EXPECT_EQ(dump(dir_), by_hand(kScenario.size()));
  expect_lookups(zips, "after all were applied");

  // The change without locations is on record as an empty batch.
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ"))
                .value("SELECT b.count FROM TAXpending AS p JOIN TAXbatch AS b ON b.id = p.batch "
                       "WHERE p.id = 5"),
            "0");
}

// One run after the last date has to leave the same table and the same in-force days as the daily
// runs.
TEST_F(DatedChangesTest, ARunDaysLateAppliesInOrderInForceFromEachDate) {
  schedule_all(dir_);
  const RunResult run = kavrate_on("2027-05-10", {"--format", "json", "apply-due"});
  // Status 1 comes from change 5, which finds no locations; the other changes are applied all the
  // same.
  EXPECT_EQ(run.status, 1) << run.err;
  const json out = json::parse(run.out);
  std::vector<std::string> order;
  for (const auto& row : out["rows"]) order.push_back(id_text(row["id"]));
  // Change 5 comes before change 2 although it was entered later, because the date decides first
  // and the id only among equal dates. Change 3 is cancelled and missing.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "5", "2", "4"}));
  EXPECT_EQ(
      applied(),
      (std::map<std::string, std::string>{
          {"1", "2027-01-01"}, {"2", "2027-02-15"}, {"4", "2027-04-01"}, {"5", "2027-01-01"}}));
  EXPECT_EQ(dump(dir_), by_hand(kScenario.size()));
  // The notes are searched as one text, so their number and order are left open.
  const std::string notes = out["notes"].dump();
  // From 15 February to 10 May 2027 is 13 + 31 + 30 + 10 = 84 days.
  EXPECT_NE(notes.find("change 2: applied 84 days late, in force from 2027-02-15"),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("change 5: no locations match; on record as the empty batch"),
            std::string::npos)
      << notes;
}

// The clock stays at 2026-12-24 throughout, and --on alone moves the day asked about.
TEST_F(DatedChangesTest, ADryRunShowsWhatADayWouldApplyAndWritesNothing) {
  schedule_all(dir_);
  const auto before = dump(dir_);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ids;
    std::string says;
  };
  // The first case passes 1 March without naming the cancelled change 3. The last has no --on and
  // so takes today, when nothing is due.
  const Case cases[] = {
      {{"--dry-run", "--on", "2027-04-01"},
       {"1", "5", "2", "4"},
       "4 changes would be applied by 2027-04-01; nothing written"},
      {{"--dry-run", "--on", "2027-01-01"},
       {"1", "5"},
       "2 changes would be applied by 2027-01-01; nothing written"},
      {{"--dry-run"}, {}, "no change due by 2026-12-24"},
  };
  for (const auto& c : cases) {
    // kavrate_json expects status 0 here, although change 5 is among the rows: in a dry run the
    // missing locations do not raise the status as they do in a real one.
    const json out = kavrate_json(with({"apply-due"}, c.args));
    std::vector<std::string> ids;
    for (const auto& row : out["rows"]) ids.push_back(id_text(row["id"]));
    EXPECT_EQ(ids, c.ids) << c.args.back();
    EXPECT_NE(out["notes"].dump().find(c.says), std::string::npos) << out["notes"].dump();
  }
  // Checked once after the three cases: they share one directory, so anything written by one of
  // them would still show.
  EXPECT_EQ(dump(dir_), before);
  EXPECT_TRUE(applied().empty());
}

// On 5 January changes 1 (TX) and 5 (PR, no location) are due, and no apply-due has run.
TEST_F(DatedChangesTest, EveryReaderNamesADueChangeNotApplied) {
  // Lookup, pending and export are run on a day when changes are overdue. Each has to name those
  // that concern what it was asked for, and none may apply them.
  schedule_all(dir_);
  const auto before = dump(dir_);
  const std::string day = "2027-01-05";
  const std::string tx = "change 1 is due since 2027-01-01 and not applied: run kavrate apply-due";
  const std::string pr = "change 5 is due since 2027-01-01 and not applied: run kavrate apply-due";

  const RunResult lookup = kavrate_on(day, {"--format", "json", "lookup", zip_in("TX", "Harris")});
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  // The whole list is compared, so the note about change 5 must be missing: it is for Puerto Rico
  // and the zip code is in Texas.
  EXPECT_EQ(json::parse(lookup.out)["notes"], json::array({tx}));

  const json pending = json::parse(kavrate_on(day, {"--format", "json", "pending"}).out);
  std::map<std::string, std::string> status;
  for (const auto& row : pending["rows"]) status[id_text(row["id"])] = row["status"];
  // Changes 2 and 4 lie after 5 January and are still pending. Change 3 is cancelled and not
  // listed.
  EXPECT_EQ(status, (std::map<std::string, std::string>{
                        {"1", "overdue"}, {"2", "pending"}, {"4", "pending"}, {"5", "overdue"}}));
  EXPECT_EQ(pending["notes"], json::array({tx, pr}));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> named;
  };
  // An overdue change stops the export with status 3 unless --accept-review is given, and even
  // then it is named. With --state only the changes of that state count, and the state may be
  // written in lower case.
  const Case exports[] = {
      {{"export"}, 3, {tx, pr}},
      {{"export", "--state", "PR"}, 3, {pr}},
      {{"export", "--state", "tx", "--accept-review"}, 0, {tx}},
  };
  for (const auto& c : exports) {
    const RunResult run = kavrate_on(day, c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << run.err;
    // An export that is refused must write nothing to its output, so that no partial file can be
    // taken for a whole one.
    EXPECT_EQ(run.out.empty(), c.status != 0) << c.args.back();
    for (const auto& name : {tx, pr}) {
      // Checked in both directions: a change listed for the case must be named, and one not listed
      // must not be.
      const bool named = std::find(c.named.begin(), c.named.end(), name) != c.named.end();
      EXPECT_EQ(run.err.find(name) != std::string::npos, named) << c.args.back() << run.err;
    }
  }
  // The day before the first effective day, so the same export goes through.
  EXPECT_EQ(kavrate_on("2026-12-31", {"export"}).status, 0) << "nothing due yet";
  EXPECT_EQ(dump(dir_), before);
}

TEST_F(DatedChangesTest, ScheduleShowsTodaysPreviewAndNotesADayOffAQuarter) {
  // Unlike schedule_all this gives no --yes. With its output captured the program schedules
  // without asking, while on a terminal it puts the question the next test answers.
  const RunResult run =
      kavrate({"schedule", "--effective", "2027-02-15", "county", "TX", "Harris", "+1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Note: 2027-02-15 is not the first day of a calendar quarter"),
            std::string::npos);
  EXPECT_NE(run.err.find("today: "), std::string::npos);
  EXPECT_NE(run.err.find("scheduled as change 1, in force from 2027-02-15"), std::string::npos);
  const RunResult quarter = kavrate({"schedule", "--effective", "2027-04-01", "state", "TX", "+1"});
  // 1 April begins a quarter, so the note must be missing.
  EXPECT_EQ(quarter.err.find("Note:"), std::string::npos);
  const json pending = kavrate_json({"pending"});
  // Stops here if a row is missing, since the lines below read rows 0 and 1.
  ASSERT_EQ(pending["rows"].size(), 2u);
  EXPECT_EQ(pending["rows"][0]["target"], "TX Harris");
  EXPECT_EQ(pending["rows"][0]["status"], "pending");
  EXPECT_EQ(pending["rows"][1]["effective"], "2027-04-01");
}

// The three replies run one after another in the same directory. The declined ones must come
// first: they store nothing, so the accepted one is still change 1.
TEST_F(DatedChangesTest, OnATerminalScheduleAsksFirst) {
  struct Case {
    std::string reply;
    std::string says;
    std::string pending;
    int status;  // a declined schedule did nothing
  };
  // The empty reply is Enter alone, which takes the default N of the question.
  const Case cases[] = {{"n", "Nothing scheduled.", "0", 1},
                        {"", "Nothing scheduled.", "0", 1},
                        {"y", "scheduled as change 1, in force from 2027-04-01", "1", 0}};
  for (const auto& c : cases) {
    kav::test::Screen screen({KAVRATE_PATH,
                              {"schedule", "--effective", "2027-04-01", "state", "TX", "+1"},
                              dir_.path(),
                              run_at(kEntered)},
                             25, 200);
    // The reply is typed only after the preview and the question are on the screen. The number of
    // records is that of Texas in the sample's data and changes with it.
    screen.wait_for_text("today: 2,425 tax records, 0 of them new");
    screen.wait_for_text("Schedule this change for 2027-04-01? [y/N]");
    screen.type(c.reply);
    screen.press_enter();
    screen.wait_for_text(c.says);
    // Waits for the program to end before the database is read, so that what it stored is
    // complete.
    EXPECT_EQ(screen.wait_exit(), c.status) << c.reply;
    EXPECT_EQ(pending_count(), c.pending) << c.reply;
  }
}

TEST_F(DatedChangesTest, CancelOnlyWhatIsStillPending) {
  schedule_all(dir_);
  // After this run changes 1 and 5 are applied, 3 is cancelled, and 2 and 4 are pending, so the
  // cases below meet each of the three states.
  kavrate_on("2027-01-01", {"apply-due"});
  struct Case {
    std::string id;
    int status;
    std::string says;
  };
  // Status 1 stands for a well-formed id that cannot be cancelled, status 2 for an argument that
  // is no id. Where the text is empty the search finds it in any output, so only the status is
  // checked.
  const Case cases[] = {
      {"1", 1, "change 1 was applied by batch"},
      {"3", 1, "change 3 is already cancelled"},
      {"99", 1, "no scheduled change 99"},
      {"2", 0, "change 2 cancelled"},
      {"x", 2, ""},
      {"0", 2, ""},
  };
  for (const auto& c : cases) {
    const RunResult run = kavrate({"cancel", c.id});
    EXPECT_EQ(run.status, c.status) << c.id;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << c.id << run.out << run.err;
  }
  // With --all the applied and cancelled changes are listed too, so the outcome of the cases can
  // be read in one go: only change 2 has moved.
  const json all = kavrate_json({"pending", "--all"});
  std::map<std::string, std::string> status;
  for (const auto& row : all["rows"]) status[id_text(row["id"])] = row["status"];
  EXPECT_EQ(status, (std::map<std::string, std::string>{{"1", "applied"},
                                                        {"2", "cancelled"},
                                                        {"3", "cancelled"},
                                                        {"4", "pending"},
                                                        {"5", "applied"}}));
}

// Each case must end with status 2 and a message that names the cause.
TEST_F(DatedChangesTest, BadInputIsRefusedAndWritesNothing) {
  const std::string kEffective = "--effective";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The form is checked apart from the calendar: 2027-1-01 fails on its form, while 2026-13-01 and
  // 2027-02-30 have the form but are no days. 2026-12-23 is the day before kEntered, so it is a
  // real day but past. There is no --today to give: the tests move the day through the held clock
  // instead.
  const Case cases[] = {
      {{"schedule", kEffective, "2027-1-01", "state", "TX", "+1"},
       "Not a date in the form YYYY-MM-DD: \"2027-1-01\""},
      {{"schedule", kEffective, "01/04/2027", "state", "TX", "+1"}, "Not a date in the form"},
      {{"schedule", kEffective, "2027-02-30", "state", "TX", "+1"}, "No such day: 2027-02-30"},
      {{"schedule", kEffective, "2026-12-23", "state", "TX", "+1"},
       "2026-12-23 is in the past (today is 2026-12-24)"},
      {{"schedule", kEffective, "2026-13-01", "state", "TX", "+1"}, "No such day: 2026-13-01"},
      {{"schedule", kEffective, "2027-04-01", "state", "TX", "0"}, "reads as zero"},
      {{"schedule", kEffective, "2027-04-01", "state", "TX", "+0"}, "reads as zero"},
      {{"schedule", kEffective, "2027-04-01", "state", "TX", "abc"}, "is not a rate change"},
      {{"schedule", kEffective, "2027-04-01", "state", "TX", ""}, "is not a rate change"},
      {{"schedule", kEffective, "2027-04-01", "state", "TX"}, "takes 1 word"},
      {{"schedule", "state", "TX", "+1"}, "--effective"},
      {{"lookup", "--on", "2027-02-29", "77001"}, "No such day: 2027-02-29"},
      {{"apply-due", "--dry-run", "--on", "tomorrow"}, "Not a date in the form"},
      {{"apply-due", "--on", "2027-04-01"}, "--on requires --dry-run"},
      {{"apply-due", "--today", "2027-04-01"}, "--today"},
      {{"schedule", "--today", "2026-12-20", kEffective, "2026-12-23", "state", "TX", "+1"},
       "--today"},
  };
  for (const auto& c : cases) {
    const RunResult run = kavrate(c.args);
    // The third word labels a failure, so a case needs at least three words.
    EXPECT_EQ(run.status, 2) << c.args[2];
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // One check after the loop is enough, because a change stored by any case would still be there.
  EXPECT_EQ(pending_count(), "0");
}

TEST_F(DatedChangesTest, EveryDateOptionIsCheckedByTheCalendar) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // --since takes a day or a full UTC time with seconds and Z, so the time without them is refused
  // and the last two forms of it pass. 2026-02-29 is refused because 2026 is not a leap year.
  const Case cases[] = {
      {{"history", "--since", "2026-13-45"}, 2, "--since: No such day: 2026-13-45"},
      {{"history", "--since", "abcd-ef-gh"}, 2, "--since: Not a date in the form YYYY-MM-DD"},
      {{"history", "--since", "2026-12-24T25:00:00Z"}, 2, "No such time: 2026-12-24T25:00:00Z"},
      {{"history", "--since", "2026-12-24T10:00"}, 2, "Not a UTC time in the form"},
      {{"history", "--since", "2026-12-24"}, 0, ""},
      {{"history", "--since", "2026-12-24T10:00:00Z"}, 0, ""},
      {{"history", "--zip", "77001", "--since", "2026-02-30"}, 2, "No such day: 2026-02-30"},
      {{"apply-due", "--dry-run", "--on", "2027-02-30"}, 2, "--on: No such day: 2027-02-30"},
      {{"lookup", "--on", "2027-1-01", "77001"}, 2, "--on: Not a date in the form"},
      {{"schedule", "--effective", "2026-02-29", "state", "TX", "+1"},
       2,
       "--effective: No such day: 2026-02-29"},
  };
  for (const auto& c : cases) {
    const RunResult run = kavrate(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args.back() << run.err;
    // The accepted cases have an empty text, which is always found, so for them the status is the
    // whole check.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(pending_count(), "0");
}

TEST_F(DatedChangesTest, CancelReportsInTheFormatAsked) {
  ASSERT_EQ(kavrate({"schedule", "--effective", "2027-04-01", "--yes", "state", "TX", "+1"}).status,
            0);
  const json out = kavrate_json({"cancel", "1"});
  // The outcome is a note and not a row, and it must come as JSON on the standard output for
  // kavrate_json to parse it.
  EXPECT_EQ(out["notes"], json::array({"change 1 cancelled"}));
  EXPECT_TRUE(out["rows"].empty());
}

TEST_F(DatedChangesTest, HistoryOfAZipCodeShowsWhatIsPending) {
  const std::string harris = zip_in("TX", "Harris");
  schedule_all(dir_);
  // Applies changes 1 and 5; of these only change 1 reaches Harris County. Changes 2 and 4 stay
  // pending and reach it too.
  kavrate_on("2027-01-01", {"apply-due"});
  const json out = kavrate_json({"history", "--zip", harris});
  std::vector<std::string> programs, in_force, ids;
  for (const auto& row : out["rows"]) {
    programs.push_back(row["program"]);
    in_force.push_back(row["in_force"]);
    // Rows of pending changes carry the id of the change, while the row of an applied batch has
    // null there and is shown as a dash.
    ids.push_back(row["id"].is_null() ? "-" : id_text(row["id"]));
  }
  // Latest first: the two pending changes that reach it, the scheduled one applied, the demo's
  // setting of the state rate.
  ASSERT_GE(programs.size(), 4u);
  EXPECT_EQ(std::vector(programs.begin(), programs.begin() + 3),
            (std::vector<std::string>{"pending", "pending", "kavrate"}));
  EXPECT_EQ(std::vector(ids.begin(), ids.begin() + 3), (std::vector<std::string>{"4", "2", "-"}));
  EXPECT_EQ(std::vector(in_force.begin(), in_force.begin() + 3),
            (std::vector<std::string>{"2027-04-01", "2027-02-15", "2027-01-01"}));
  // A pending row builds on the pending ones before it: 6.25 + 0.5 applied is 6.75, change 2
  // brings it to 7.75, and change 4 takes it from there to 7.5.
  EXPECT_EQ(out["rows"][0]["old_rate"], "7.7500");
  EXPECT_EQ(out["rows"][0]["new_rate"], "7.5000");
}

// An older journal has to be brought up to date when the program opens it, and its batches then
// need a day worked out from their time.
TEST_F(DatedChangesTest, AJournalWrittenBeforeInForceDaysKeepsWorking) {
  const std::string zip = zip_in("TX", "Harris");
  {
    // The journal's tables as they were before batches kept their day, with one batch, in a
    // file of then, before versions were kept.
    SqlFile tax(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
    // The batch is written at 23:30 UTC on 30 June, which is already 1 July one hour further east,
    // so the day expected below also shows that the time is read in the calendar of UTC.
    tax.run(
        "DROP TABLE IF EXISTS TAXbatch; DROP TABLE IF EXISTS TAXchange; "
        "DROP TABLE IF EXISTS TAXlatest; PRAGMA user_version = 0;"
        "CREATE TABLE TAXbatch (id INTEGER PRIMARY KEY, time TEXT NOT NULL, login TEXT NOT "
        "NULL, program TEXT NOT NULL, target_kind TEXT NOT NULL, target TEXT NOT NULL, "
        "change TEXT NOT NULL, outcome TEXT NOT NULL, count INTEGER NOT NULL);"
        "CREATE TABLE TAXchange (batch INTEGER NOT NULL, zip TEXT NOT NULL, old_rate TEXT, "
        "new_rate TEXT);"
        "CREATE INDEX TAXbatch_time ON TAXbatch (time);"
        "CREATE INDEX TAXchange_batch ON TAXchange (batch);"
        "CREATE INDEX TAXchange_zip ON TAXchange (zip, batch);"
        "INSERT INTO TAXbatch VALUES (1, '2026-06-30T23:30:00Z', 'keeper', 'kavutil', "
        "'state', 'TX', '6.25', 'complete', 1);");
    tax.run("INSERT INTO TAXchange VALUES (1, '" + zip + "', '6.0000', '6.2500')");
  }
  // This run is also what brings the file up to date, so it must come before the two checks of the
  // stored values.
  const json before = kavrate_json({"history"});
  ASSERT_EQ(before["rows"].size(), 1u);
  EXPECT_EQ(before["rows"][0]["in_force"], "2026-06-30");
  // Brought up to date as it was opened, the batch written before keeps no day of its own.
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ")).value("SELECT quote(in_force) FROM TAXbatch"), "NULL");
  // The version the program leaves in a file it has brought up to date; it has to follow when the
  // program moves to a new one.
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ")).value("PRAGMA user_version"), "4");

  // In force from the day of its time: the rate before it the day before.
  const json on = kavrate_json({"lookup", "--on", "2026-06-29", zip});
  // 29 June is before the only batch, so the rate is the old_rate of that batch's change.
  EXPECT_EQ(on["rows"][0]["rate"], "6.0000");
  EXPECT_EQ(on["rows"][0]["from"], "before batch 1");

  ASSERT_EQ(kavrate({"change", "--yes", "state", "TX", "+1"}).status, 0);
  const json after = kavrate_json({"history"});
  // Rows come latest first: row 1 is the old batch, which still takes its day from its time, and
  // row 0 the new one with a day of its own.
  ASSERT_EQ(after["rows"].size(), 2u);
  EXPECT_EQ(after["rows"][1]["in_force"], "2026-06-30");
  EXPECT_EQ(after["rows"][0]["in_force"], "2026-12-24");
  // The prefix leaves room for the clock to move on during the run: it fits from 12:00:00 to
  // 12:09:59.
  EXPECT_TRUE(after["rows"][0]["time"].get<std::string>().starts_with("2026-12-24T12:0"))
      << after["rows"][0]["time"];
}

// One second, 2026-12-24 11:00 UTC, as the clocks of two zones a day apart show it: already
// 25 December on Kiritimati (UTC+14), still 24 December on Pago Pago (UTC-11).
TEST_F(DatedChangesTest, ProgramsInTwoZonesCountDaysByTheFilesCalendar) {
  constexpr const char kSecond[] = "2026-12-24 11:00:00";
  // The base was made in UTC and has its calendar already. Without the table the next program that
  // writes settles the zone anew.
  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).run("DROP TABLE TAXcalendar");
  const auto east = [&](std::vector<std::string> args) {
    return kav::test::run_kavrate(dir_, std::move(args), "",
                                  kav::test::held_clock(kSecond, {"TZ=Pacific/Kiritimati"}));
  };
  const auto west = [&](std::vector<std::string> args) {
    return kav::test::run_kavrate(dir_, std::move(args), "",
                                  kav::test::held_clock(kSecond, {"TZ=Pacific/Pago_Pago"}));
  };
  // The eastern run must come first, since it is the one that sets the file's zone to Kiritimati.
  ASSERT_EQ(east({"change", "--yes", "state", "TX", "+1"}).status, 0);
  SqlFile tax(dir_.file("TAX.DBZ"));
  const std::string batch = tax.value("SELECT max(id) FROM TAXbatch");
  ASSERT_EQ(west({"undo", batch}).status, 0);
  // By the western clock 25 December is tomorrow, but by the file's calendar it is today, so the
  // change is due at once and the apply-due below must find it.
  ASSERT_EQ(west({"schedule", "--effective", "2026-12-25", "--yes", "state", "TX", "+2"}).status,
            0);
  const RunResult apply = west({"--format", "json", "apply-due"});
  EXPECT_EQ(json::parse(apply.out)["rows"].size(), 1u) << apply.err << apply.out;

  EXPECT_EQ(tax.value("SELECT zone FROM TAXcalendar"), "Pacific/Kiritimati");
  // The three batches are the change, its undo and the scheduled change applied. Counted by their
  // own clocks, the two western ones would be in force from the 24th.
  EXPECT_EQ(tax.lines("SELECT in_force FROM TAXbatch WHERE id >= ?1 ORDER BY id", {batch}),
            (std::vector<std::string>{"2026-12-25", "2026-12-25", "2026-12-25"}));
  const std::string zip = zip_in("TX", "Travis");
  const json on = json::parse(west({"--format", "json", "lookup", "--on", "2026-12-24", zip}).out);
  // In the file's calendar the 24th is the day before all three batches, so the lookup has to go
  // back behind the first of them.
  EXPECT_EQ(on["rows"][0]["from"], "before batch " + batch);
}

using kav::test::env_number;

// apply-due killed at random moments of its run, then run again: every change is applied
// exactly once, and after each kill the tax table is that of the changes marked applied, in
// order, with one batch each.
TEST_F(DatedChangesTest, ApplyDueKilledAtRandomMomentsAppliesEachChangeOnce) {
  // Six runs unless the environment asks for another number.
  const int runs = env_number("KAV_APPLY_DUE_RUNS", 6);
  const unsigned seed = kav::test::env_seed("KAV_CRASH_SEED");
  // The seed is printed so that a failure can be tried again with the same draws.
  std::cout << "[ crash    ] apply-due: seed " << seed << ", " << runs << " runs" << std::endl;
  schedule_all(dir_);
  // Keeps the databases as they are with the scenario scheduled and nothing applied; each run of
  // the loop starts from these copies.
  TempDir scheduled;
  for (const char* file : {"KAV.DBZ", "TAX.DBZ"})
    kav::test::write_file(scheduled.file(file), kav::test::read_file(dir_.file(file)));
  // prefixes[n] is the tax table after the first n changes, for n from 0 to 4. Change 5 touches no
  // record, so prefixes 1 and 2 hold the same table, and the count of batches has to tell those
  // two states apart.
  std::vector<std::vector<std::string>> prefixes;
  for (std::size_t n = 0; n <= 4; ++n) prefixes.push_back(by_hand(n));

  const std::vector<std::string> args = {"apply-due"};
  const std::string day = "2027-04-01";
  // One run left to finish gives the time the kills are spread over. It applies the changes in
  // dir_, which the loop undoes by copying the scheduled files back.
  const auto start = steady_clock::now();
  kavrate_on(day, args);
  const auto duration = duration_cast<milliseconds>(steady_clock::now() - start);

  std::mt19937 random(seed);
  // The factor goes past 1 so that some runs may end by themselves: with a duration of 200 ms the
  // delays lie between 0 and 220 ms.
  std::uniform_real_distribution<double> moment(0.0, 1.1);
  // How often a run was stopped with that many changes applied.
  std::map<std::size_t, int> outcomes;
  int killed = 0;
  for (int k = 0; k < runs; ++k) {
    for (const char* file : {"KAV.DBZ", "TAX.DBZ"})
      kav::test::write_file(dir_.file(file), kav::test::read_file(scheduled.file(file)));
    const milliseconds delay{static_cast<std::int64_t>(moment(random) * duration.count())};
    {
      auto options = kav::test::utf8_run(KAVRATE_PATH, dir_.path(), "");
      options.launch.args = args;
      const auto clock = run_at(noon_of(day));
      // Added to the environment already set up for the run, which is kept.
      options.launch.environment.insert(options.launch.environment.end(), clock.begin(),
                                        clock.end());
      options.collect_output = false;
      kav::test::ChildProcess child(options);
      const auto started = steady_clock::now();
      // Looks every 2 ms whether the delay is over, and stops early if the program ends first.
      while (steady_clock::now() - started < delay && child.running())
        std::this_thread::sleep_for(milliseconds(2));
      if (child.running()) {
        child.kill_now();
        ++killed;
      }
    }
    // The first connection after a kill rolls back a half-written journal: a read-only one
    // cannot.
    SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
        .value("SELECT count(*) FROM TAXinfo");
    const auto marked = applied();
    ++outcomes[marked.size()];
    // The mark on a change and the rates it alters have to be stored together. If one could be
    // kept without the other, the table would be that of a different count than the changes
    // marked.
    EXPECT_EQ(dump(dir_), prefixes[marked.size()]) << "killed at " << delay.count() << " ms";
    // The batches of the base were made under another program name and scheduling makes none, so
    // those of kavrate are the ones apply-due wrote.
    EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ"))
                  .value("SELECT count(*) FROM TAXbatch WHERE program = 'kavrate'"),
              std::to_string(marked.size()));

    const RunResult again = kavrate_on(day, args);
    // Status 1 if change 5 was still to be applied in this run, 0 if it had been applied before
    // the kill.
    EXPECT_TRUE(again.status == 0 || again.status == 1) << again.err;
    EXPECT_EQ(applied().size(), 4u);
    EXPECT_EQ(dump(dir_), prefixes[4]);
    SqlFile tax(dir_.file("TAX.DBZ"));
    EXPECT_EQ(tax.value("SELECT count(*) FROM TAXbatch WHERE program = 'kavrate'"), "4");
    // Looks at the whole journal: no batch may claim another number of changes than it has rows,
    // and none may be left unfinished. The empty batch of change 5 passes with 0 and 0.
    EXPECT_EQ(tax.value("SELECT count(*) FROM TAXbatch AS b WHERE b.count != (SELECT count(*) "
                        "FROM TAXchange AS c WHERE c.batch = b.id) OR b.outcome != 'complete'"),
              "0");
  }
  // The counts show where the kills fell; a run that had finished before its delay was over counts
  // under 4 but not as killed.
  std::cout << "[ crash    ] apply-due: " << killed << " of " << runs
            << " runs killed; changes applied when stopped:";
  for (const auto& [count, times] : outcomes) std::cout << " " << count << ": " << times;
  std::cout << std::endl;
}

}  // namespace
