// The change journal: a pass and its batch are one unit. A pass broken off or failed half-way
// commits a batch that says so and holds exactly the rows written; a pass killed at any moment
// leaves the records and the journal together, both or neither.
//
// KAV_JOURNAL_KILLS=N asks for N kills of the pass (4 by default).
#include "rates/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "common/records.h"
#include "rates/rate_files.h"
#include "rates/rate_tables.h"
#include "rates/update_pass.h"
#include "store/table_store.h"
#include "tests/harness/child_process.h"
#include "tests/harness/run_checks.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::SqlFile;
using kav::test::TempDir;
namespace fs = std::filesystem;

constexpr int kLines = 4'000;
constexpr int kKillLines = 60'000;
constexpr int kBreakLines = 180'000;

// Every tax record by zip code: its rate and the other fields, all as stored.
using TaxState = std::map<std::string, std::string>;

TaxState tax_state(const std::string& directory) {
  TaxState state;
  for (const auto& row : SqlFile(directory + "/TAX.DBZ")
                             .rows("SELECT ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo")) {
    state[row[0]] = row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4];
  }
  return state;
}

struct Journaled {
  std::string outcome;
  long count = 0;
  // zip -> (old rate or "<none>", new rate)
  std::map<std::string, std::pair<std::string, std::string>> rows;
};

bool has_journal(const std::string& directory) {
  return SqlFile(directory + "/TAX.DBZ")
             .value("SELECT count(*) FROM sqlite_schema WHERE name IN ('TAXbatch','TAXchange')") ==
         "2";
}

std::optional<Journaled> last_batch(const std::string& directory) {
  if (!has_journal(directory)) return std::nullopt;
  SqlFile tax(directory + "/TAX.DBZ");
  const auto batch = tax.rows("SELECT id, outcome, count FROM TAXbatch ORDER BY id DESC LIMIT 1");
  if (batch.empty()) return std::nullopt;
  Journaled journaled{batch[0][1], std::stol(batch[0][2]), {}};
  for (const auto& row : tax.rows(
           "SELECT zip, coalesce(old_rate, '<none>'), new_rate FROM TAXchange WHERE batch = ?1",
           {batch[0][0]})) {
    journaled.rows[row[0]] = {row[1], row[2]};
  }
  return journaled;
}

// The state before with the batch's rows applied: what the records must hold if the batch is
// there. Fields other than the rate are blank in a record the batch added.
TaxState with_rows(TaxState state, const Journaled& journaled) {
  for (const auto& [zip, change] : journaled.rows) {
    auto& fields = state[zip];
    const auto bar = fields.find('|');
    fields = change.second + (bar == std::string::npos ? "|||" : fields.substr(bar));
  }
  return state;
}

std::string rate_of(const TaxState& state, const std::string& zip) {
  const auto found = state.find(zip);
  return found == state.end() ? "<none>" : found->second.substr(0, found->second.find('|'));
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kav::test::write_location_database(dir_.path(), kLines);
    kav::test::write_tax_database(dir_.path(), kLines);
  }

  // A pass of the big state through the rates library that the progress ends at its
  // `stop_at`th record by throwing `Stop` (never, for 0), and that ends by throwing `Ended`.
  template <typename Stop, typename Ended = Stop>
  void stopped_pass(int stop_at) {
    kav::store::TableStore store;
    store.open_table(dir_.file("KAV.DBZ"), "KAVinfo", kav::rates::kLocationTable,
                     kav::kLocationLayout);
    store.open_table(dir_.file("TAX.DBZ"), "TAXinfo", kav::rates::kTaxTable, kav::kTaxLayout);
    struct Stopping : kav::rates::PassProgress {
      int at;
      int seen = 0;
      explicit Stopping(int at) : at(at) {}
      void counted(int) override {}
      void safe_point() override {
        if (++seen == at) throw Stop{};
      }
    } progress(stop_at);
    const kav::rates::RateTarget target{
        kav::rates::TargetKind::WholeState, kav::test::kBigState, {}, 0};
    // As the utility runs it: what was written is kept, the batch ended as the pass was.
    EXPECT_THROW(kav::rates::update_pass(store, target, kav::rates::split_change("+1"), "test",
                                         progress, {.interrupted = kav::rates::Interrupted::Kept}),
                 Ended);
    store.close();
  }

  TempDir dir_;
};

struct StopFailure : kav::Failure {
  StopFailure() : kav::Failure("Disk full") {}
};

TEST_F(JournalTest, BreakAndFailureCommitABatchOfExactlyTheRowsWritten) {
  struct Case {
    const char* outcome;
    void (JournalTest::*run)(int);
  };
  for (const Case& c : {Case{"break", &JournalTest::stopped_pass<kav::BreakRequest>},
                        Case{"failure", &JournalTest::stopped_pass<StopFailure>}}) {
    SCOPED_TRACE(c.outcome);
    const TaxState before = tax_state(dir_.path());
    (this->*c.run)(300);
    const auto journaled = last_batch(dir_.path());
    ASSERT_TRUE(journaled);
    EXPECT_EQ(journaled->outcome, c.outcome);
    // 299 location records were taken on before the 300th safe point; the sets hold no zip
    // code twice.
    EXPECT_EQ(journaled->count, 299);
    EXPECT_EQ(journaled->rows.size(), 299u);
    const TaxState after = tax_state(dir_.path());
    EXPECT_EQ(after, with_rows(before, *journaled));
    for (const auto& [zip, change] : journaled->rows) EXPECT_EQ(change.first, rate_of(before, zip));
  }
}

// After the walk the records are written a run at a time with a safe point between runs: a
// break or a failure there keeps exactly the runs written before it, each later one keeping more.
TEST_F(JournalTest, AStopBetweenTheWritesRunsKeepsTheRunsWrittenBeforeIt) {
  const int locations = std::stoi(
      SqlFile(dir_.file("KAV.DBZ"))
          .value("SELECT count(*) FROM KAVinfo WHERE State = ?1", {kav::test::kBigState}));
  const TaxState before = tax_state(dir_.path());
  const std::string bytes = kav::test::read_file(dir_.file("TAX.DBZ"));
  long kept_before = 0;
  for (const int run : {1, 2}) {
    SCOPED_TRACE(run);
    kav::test::write_file(dir_.file("TAX.DBZ"), bytes);
    stopped_pass<kav::BreakRequest>(locations + run);
    const auto journaled = last_batch(dir_.path());
    ASSERT_TRUE(journaled);
    EXPECT_EQ(journaled->outcome, "break");
    EXPECT_EQ(static_cast<std::size_t>(journaled->count), journaled->rows.size());
    EXPECT_GT(journaled->count, kept_before);
    EXPECT_LT(journaled->count, locations);
    EXPECT_EQ(tax_state(dir_.path()), with_rows(before, *journaled));
    kept_before = journaled->count;
  }
}

// A journal row that cannot be written (here a row of the batch planted ahead under the same
// zip code) fails the pass after its tax record was written: the record is put back, and the
// batch commits as a failure with exactly the rows of the records that stay written.
TEST_F(JournalTest, ARowThatCannotBeJournaledLeavesItsRecordAsItWas) {
  stopped_pass<kav::BreakRequest>(2);
  const TaxState before = tax_state(dir_.path());
  // A zip code of the state, some way into the pass, that has a tax record.
  std::string zip;
  for (const auto& row :
       SqlFile(dir_.file("KAV.DBZ"))
           .rows("SELECT ZipCode FROM KAVinfo WHERE State = ?1 ORDER BY rowid LIMIT -1 OFFSET 150",
                 {kav::test::kBigState})) {
    if (before.count(row[0]) == 0) continue;
    zip = row[0];
    break;
  }
  ASSERT_FALSE(zip.empty());
  const std::string rate = rate_of(before, zip);
  {
    SqlFile tax(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
    tax.rows("INSERT INTO TAXchange SELECT max(id) + 1, ?1, ?2, ?2, NULL FROM TAXbatch",
             {zip, rate});
  }
  stopped_pass<StopFailure, kav::Failure>(0);
  const auto journaled = last_batch(dir_.path());
  ASSERT_TRUE(journaled);
  EXPECT_EQ(journaled->outcome, "failure");
  ASSERT_TRUE(journaled->rows.count(zip));
  EXPECT_EQ(journaled->rows.at(zip), std::pair(rate, rate));
  EXPECT_GT(journaled->count, 0);
  EXPECT_EQ(journaled->rows.size(), static_cast<std::size_t>(journaled->count) + 1);
  const TaxState after = tax_state(dir_.path());
  EXPECT_EQ(rate_of(after, zip), rate);
  EXPECT_EQ(after, with_rows(before, *journaled));
}

TEST_F(JournalTest, PassWithoutRecordsLeavesTheFileWithoutAJournal) {
  const std::string bytes = kav::test::read_file(dir_.file("TAX.DBZ"));
  kav::store::TableStore store;
  store.open_table(dir_.file("KAV.DBZ"), "KAVinfo", kav::rates::kLocationTable,
                   kav::kLocationLayout);
  store.open_table(dir_.file("TAX.DBZ"), "TAXinfo", kav::rates::kTaxTable, kav::kTaxLayout);
  struct Quiet : kav::rates::PassProgress {
    void counted(int) override {}
    void safe_point() override {}
  } quiet;
  const auto result =
      kav::rates::update_pass(store, {kav::rates::TargetKind::WholeState, "ZZ", {}, 0},
                              kav::rates::split_change("+1"), "test", quiet);
  store.close();
  EXPECT_EQ(result.batch, 0);
  EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), bytes);
}

// Every reading of a batch takes its day from in_force when written, without the time; a
// damaged in_force is named.
TEST_F(JournalTest, ReadingsTakeTheDayInForceAsWrittenWithoutTheTime) {
  using kav::rates::kTaxTable;
  const auto open = [&](kav::store::TableStore& store) {
    store.open_table(dir_.file("KAV.DBZ"), "KAVinfo", kav::rates::kLocationTable,
                     kav::kLocationLayout);
    store.open_table(dir_.file("TAX.DBZ"), "TAXinfo", kTaxTable, kav::kTaxLayout);
  };
  std::int64_t id = 0;
  {
    kav::store::TableStore store;
    open(store);
    struct Quiet : kav::rates::PassProgress {
      void counted(int) override {}
      void safe_point() override {}
    } quiet;
    id = kav::rates::update_pass(
             store, {kav::rates::TargetKind::WholeState, kav::test::kSmallState, {}, 0},
             kav::rates::split_change("+1"), "test", quiet)
             .batch;
  }
  ASSERT_NE(id, 0);
  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
      .run("UPDATE TAXbatch SET time = 'not a time', in_force = '2027-04-01'");

  kav::store::TableStore store;
  open(store);
  const auto rows = kav::rates::batch_rows(store, kTaxTable, id);
  ASSERT_FALSE(rows.empty());
  const kav::rates::Date in_force{std::chrono::year{2027}, std::chrono::April, std::chrono::day{1}};
  const auto batch = kav::rates::read_batch(store, kTaxTable, id);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->in_force, in_force);
  const auto batches = kav::rates::read_batches(store, kTaxTable, {});
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].in_force, in_force);
  const auto changes = kav::rates::zip_changes(store, kTaxTable, rows.front().zip);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].batch.in_force, in_force);
  store.close();

  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
      .run("UPDATE TAXbatch SET in_force = '2027-13-01'");
  open(store);
  const std::string damaged = "Batch " + std::to_string(id) +
                              " cannot be read: the TAXbatch table was changed by another program";
  for (const auto& read : std::vector<std::function<void()>>{
           [&] { kav::rates::read_batch(store, kTaxTable, id); },
           [&] { kav::rates::read_batches(store, kTaxTable, {}); },
           [&] { kav::rates::zip_changes(store, kTaxTable, rows.front().zip); }}) {
    try {
      read();
      ADD_FAILURE() << "a damaged in_force was read";
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), damaged);
    }
  }
}

using kav::test::env_number;

TEST(JournalKill, KilledPassLeavesRecordsAndJournalTogether) {
  TempDir base;
  kav::test::write_location_database(base.path(), kKillLines);
  kav::test::write_tax_database(base.path(), kKillLines);
  const TaxState before = tax_state(base.path());
  const std::string pass = std::string("1\n1\n") + kav::test::kBigState + "\nY\n+.5\nY\nY\n\n\n";

  // An uncut run gives the span over which the kills are spread.
  TempDir uncut;
  for (const char* file : {"KAV.DBZ", "TAX.DBZ"}) fs::copy_file(base.file(file), uncut.file(file));
  const auto start = std::chrono::steady_clock::now();
  const auto whole = kav::test::run_to_end(kav::test::utf8_run(KAVUTIL_PATH, uncut.path(), pass));
  const auto span = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(whole.status, 0) << whole.out;
  const auto complete = last_batch(uncut.path());
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->outcome, "complete");
  EXPECT_EQ(tax_state(uncut.path()), with_rows(before, *complete));

  const int kills = env_number("KAV_JOURNAL_KILLS", 4);
  int none = 0, all = 0;
  for (int i = 0; i < kills; ++i) {
    TempDir run;
    for (const char* file : {"KAV.DBZ", "TAX.DBZ"}) fs::copy_file(base.file(file), run.file(file));
    kav::test::ChildOptions options = kav::test::utf8_run(KAVUTIL_PATH, run.path(), pass);
    options.collect_output = false;
    {
      kav::test::ChildProcess child(options);
      // Spread over the run and a little beyond, so some kills come after the commit.
      std::this_thread::sleep_for(span * (i + 1) * 11 / (10 * kills));
      child.kill_now();
    }
    const std::string moment = "kill " + std::to_string(i + 1) + " of " + std::to_string(kills);
    // The first connection after a kill rolls a half-written journal back: a read-only one
    // cannot.
    EXPECT_EQ(SqlFile(run.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).integrity(), "ok")
        << moment;
    const auto journaled = last_batch(run.path());
    const TaxState after = tax_state(run.path());
    if (!journaled) {
      EXPECT_EQ(after, before) << moment;
      ++none;
    } else {
      EXPECT_EQ(journaled->outcome, "complete") << moment;
      EXPECT_EQ(static_cast<std::size_t>(journaled->count), journaled->rows.size()) << moment;
      EXPECT_EQ(after, with_rows(before, *journaled)) << moment;
      ++all;
    }
  }
  std::cout << "journal kills: " << kills << " (" << none << " left neither, " << all
            << " left both)\n";
}

TEST(JournalBreak, CtrlCInAPassOnATerminalCommitsABreakBatchOfTheRowsWritten) {
  TempDir dir;
  kav::test::write_location_database(dir.path(), kBreakLines);
  kav::test::write_tax_database(dir.path(), kBreakLines);
  const TaxState before = tax_state(dir.path());
  kav::test::Screen screen({KAVUTIL_PATH, {}, dir.path(), {}});
  auto reply = [&](std::string_view prompt, std::string_view text) {
    screen.wait_for_text(prompt);
    screen.type(text);
    screen.press_enter();
  };
  reply("Please enter your selection:", "1");
  screen.wait_for_text("Q.   Quit");
  reply("Please enter your selection:", "1");
  reply("Which State do you wish to change:", kav::test::kBigState);
  reply("Is this correct?", "Y");
  reply("Change to:", "+.5");
  reply("Correct?", "Y");
  reply("Perform Update?", "Y");
  screen.wait_for_text("Updated:");
  screen.press_ctrl_c();
  screen.wait_for_text("*Break*", kav::test::milliseconds{60000});
  screen.press_enter();
  EXPECT_EQ(screen.wait_exit(), 0);

  const auto journaled = last_batch(dir.path());
  ASSERT_TRUE(journaled);
  EXPECT_EQ(journaled->outcome, "break");
  EXPECT_EQ(static_cast<std::size_t>(journaled->count), journaled->rows.size());
  EXPECT_GT(journaled->rows.size(), 0u);
  EXPECT_EQ(tax_state(dir.path()), with_rows(before, *journaled));
}

// A TAXbatch made before batches had notes reads as before, its batches without a note, and
// gets the column with the next batch, whose pass scope gives it its note and its left-out zip
// codes.
TEST_F(JournalTest, ABatchKeepsItsNoteAndAnOlderJournalGetsTheColumn) {
  using kav::rates::kTaxTable;
  const auto open = [&](kav::rates::RateFiles& files) {
    files.open(dir_.file("KAV.DBZ"), dir_.file("TAX.DBZ"));
  };
  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
      .run(
          "PRAGMA user_version = 0;"
          "CREATE TABLE TAXbatch (id INTEGER PRIMARY KEY, time TEXT NOT NULL, login TEXT NOT "
          "NULL, program TEXT NOT NULL, target_kind TEXT NOT NULL, target TEXT NOT NULL, "
          "change TEXT NOT NULL, outcome TEXT NOT NULL, count INTEGER NOT NULL);"
          "CREATE TABLE TAXchange (batch INTEGER NOT NULL, zip TEXT NOT NULL, old_rate TEXT, "
          "new_rate TEXT);"
          "CREATE INDEX TAXbatch_time ON TAXbatch (time);"
          "CREATE INDEX TAXchange_batch ON TAXchange (batch);"
          "CREATE INDEX TAXchange_zip ON TAXchange (zip, batch);"
          "INSERT INTO TAXbatch VALUES (1, '2026-06-30T23:30:00Z', 'keeper', 'kavutil', "
          "'state', 'TX', '6.25', 'complete', 0);");
  kav::rates::RateFiles files;
  open(files);
  kav::store::TableStore& store = files.store();
  ASSERT_TRUE(kav::rates::read_batch(store, kTaxTable, 1));
  EXPECT_EQ(kav::rates::batch_note(store, kTaxTable, 1), "");

  struct Recorder : kav::rates::PassProgress {
    void counted(int) override {}
    void safe_point() override {}
    void row(const kav::rates::RateRow& row) override { zips.push_back(row.zip); }
    std::vector<std::string> zips;
  } all, kept;
  const kav::rates::RateTarget target{
      kav::rates::TargetKind::WholeState, kav::test::kSmallState, {}, 0};
  const auto change = kav::rates::split_change("+1");
  kav::rates::preview_pass(store, target, change, all);
  ASSERT_GE(all.zips.size(), 2u);
  const std::vector<std::string> left_out = {all.zips.front()};
  const auto result = kav::rates::update_pass(store, target, change, "test", kept,
                                              {left_out, "review accepted: x"});
  EXPECT_EQ(kept.zips.size(), all.zips.size() - 1);
  EXPECT_EQ(std::count(kept.zips.begin(), kept.zips.end(), left_out.front()), 0);
  EXPECT_EQ(kav::rates::batch_note(store, kTaxTable, result.batch), "review accepted: x");
  EXPECT_EQ(kav::rates::batch_note(store, kTaxTable, 1), "");
  EXPECT_EQ(kav::rates::read_batches(store, kTaxTable, {}).size(), 2u);
}

}  // namespace
