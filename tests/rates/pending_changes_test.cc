/*
 * Runs the pending-change functions against a real tax table file in a temporary directory and
 * checks the outcome twice: through the same functions, and through SQL on the file. The first
 * change added brings the pending table into being; reads and cancels leave a file without it as
 * it is. From there a change is either applied by a batch or cancelled, and both ends are final.
 * Tests that name ids outright rely on a fresh file per test, where changes are numbered 1, 2, 3
 * in the order they are added.
 */
#include "rates/pending_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "rates/own_tables.h"
#include "rates/rate_tables.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/rates/pending_entry.h"

namespace {

using namespace std::chrono;
using kav::rates::CancelOutcome;
using kav::rates::Date;
using kav::rates::PendingChange;
using kav::rates::PendingStatus;
using kav::rates::RateTarget;
using kav::rates::TargetKind;

using kav::test::pending_entry;

// Keeps the order of the list, so comparing ids checks the sorting as well as which changes were
// found.
std::vector<std::int64_t> ids_of(const std::vector<PendingChange>& changes) {
  std::vector<std::int64_t> ids;
  for (const auto& change : changes) ids.push_back(change.id);
  return ids;
}

// Gives each test its own directory and an open store holding the tax table but no pending table,
// so no test sees the changes or ids of another.
class PendingChangesTest : public testing::Test {
 protected:
  std::string path() const { return dir_.file("TAX.DBZ"); }
  // Makes a new SqlFile on every call, apart from store_, so what it reads has to be in the file
  // itself and not just in the store's memory.
  kav::test::SqlFile sql() const {
    return kav::test::SqlFile(path(), kav::test::SqlMode::ReadWrite);
  }

  void SetUp() override { store_.open_table(path(), "TAXinfo", kTax, kav::kTaxLayout); }

  static constexpr int kTax = kav::rates::kTaxTable;
  // Declared before store_ on purpose: members are destroyed in reverse order, so the store lets
  // go of the file before its directory goes.
  kav::test::TempDir dir_;
  kav::store::TableStore store_;
};

TEST_F(PendingChangesTest, ReadingWithoutTheTableFindsNothingAndCreatesNothing) {
  EXPECT_FALSE(kav::rates::has_pending_table(store_, kTax));
  EXPECT_TRUE(kav::rates::all_pending_changes(store_, kTax).empty());
  EXPECT_TRUE(kav::rates::open_changes(store_, kTax).empty());
  // The far date rules out an empty answer that comes merely from a change not being due yet.
  EXPECT_TRUE(kav::rates::due_changes(store_, kTax, 9999y / December / 31).empty());
  EXPECT_FALSE(kav::rates::find_pending_change(store_, kTax, 1));
  // Cancelling would write if it found a row, yet with no table it has to answer NotFound like any
  // unknown id, without making the table first.
  EXPECT_EQ(kav::rates::cancel_pending_change(store_, kTax, 1, "keeper", "now"),
            CancelOutcome::NotFound);
  EXPECT_FALSE(kav::rates::has_pending_table(store_, kTax));
  // The pattern with its trailing % also catches indexes or other objects whose names start like
  // the table's.
  EXPECT_EQ(sql().value("SELECT count(*) FROM sqlite_schema WHERE name LIKE 'TAXpending%'"), "0");
}

TEST_F(PendingChangesTest, KeepsEveryFieldAsEntered) {
  // Texts beyond ASCII, a quote, and a county-at rate no four-decimal text holds exactly.
  const std::string dona_ana = "DOÑA ANA";
  const PendingChange cases[] = {
      pending_entry(2027y / April / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.5"),
      pending_entry(2027y / July / 1,
                    {TargetKind::CityInState, "NM", "O'BRIEN'); DROP TABLE x;--", 0}, "-.25"),
      pending_entry(2027y / February / 15, {TargetKind::CountyInState, "NM", dona_ana, 0}, "7.25"),
      pending_entry(2027y / October / 1, {TargetKind::CountyAtRate, "TX", "HARRIS", 7.123456f},
                    "+1"),
      pending_entry(2027y / November / 1, {TargetKind::ZipCodes, "OH", "", 0, {"43210", "43215"}},
                    "7.7500"),
  };
  // Each case is read back by the id that adding it returned, so the cases do not depend on one
  // another.
  for (const auto& c : cases) {
    const std::int64_t id = kav::rates::add_pending_change(store_, kTax, c);
    const auto found = kav::rates::find_pending_change(store_, kTax, id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    EXPECT_EQ(found->effective, c.effective);
    EXPECT_EQ(found->target.kind, c.target.kind);
    EXPECT_EQ(found->target.state, c.target.state);
    EXPECT_EQ(found->target.place, c.target.place);
    // An exact float comparison: 7.123456f must return as the very same float, since a county-at
    // target picks its rows by that rate and a rounded one could miss them.
    EXPECT_EQ(found->target.existing_rate, c.target.existing_rate);
    EXPECT_EQ(found->target.zips, c.target.zips);
    // The change is kept as typed, not as a number: "-.25" gains no leading zero and "7.7500"
    // keeps its trailing ones.
    EXPECT_EQ(found->change_text, c.change_text);
    EXPECT_EQ(found->entered_by, "keeper");
    EXPECT_EQ(found->entered_at, "2026-12-24T01:00:00Z");
    EXPECT_EQ(found->status, PendingStatus::Pending);
    // Zero stands for no batch, which is how a change reads until one applies it.
    EXPECT_EQ(found->batch, 0);
  }
  // Another SQLite tool reads the texts as UTF-8 and the dates as ISO text, in the order of
  // the dates.
  EXPECT_EQ(sql().lines("SELECT effective, target_kind, state, place, change, status FROM "
                        "TAXpending ORDER BY effective"),
            (std::vector<std::string>{
                "2027-02-15|county|NM|DOÑA ANA|7.25|pending",
                "2027-04-01|state|TX||+0.5|pending",
                "2027-07-01|city|NM|O'BRIEN'); DROP TABLE x;--|-.25|pending",
                "2027-10-01|county-at|TX|HARRIS|+1|pending",
                "2027-11-01|state|OH||7.7500|pending",
            }));
  // One row for five changes: the other kinds hold NULL here, not an empty text. The codes are
  // joined by single spaces.
  EXPECT_EQ(sql().lines("SELECT zips FROM TAXpending WHERE zips NOT NULL"),
            std::vector<std::string>{"43210 43215"});
}

// A file whose table was made before zip codes targets gets their columns, after the ones it
// has, in the order they came, when it is brought up to date; the changes it held read as they
// were.
TEST_F(PendingChangesTest, AZipCodesChangeAddsTheLaterColumnsInTheirOrder) {
  const std::int64_t state = kav::rates::add_pending_change(
      store_, kTax,
      pending_entry(2027y / April / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.5"));
  // The store is closed while the table is taken back to its older shape, and opened again so that
  // it meets that shape as it would an older file.
  store_.close();
  // Removes the three later columns and sets the version number back to 3, so both the columns and
  // the version speak of the older table.
  sql().run(
      "ALTER TABLE TAXpending DROP COLUMN cancelled_by; ALTER TABLE TAXpending DROP COLUMN "
      "scheduled_by; ALTER TABLE TAXpending DROP COLUMN zips; PRAGMA user_version = 3");
  store_.open_table(path(), "TAXinfo", kTax, kav::kTaxLayout);
  const std::int64_t zips = kav::rates::add_pending_change(
      store_, kTax,
      pending_entry(2027y / April / 1, {TargetKind::ZipCodes, "OH", "", 0, {"43215"}}, "8"));
  // Column numbers start at 0. Columns 13 and 14, skip_shared and accepted, were never dropped and
  // mark where the old table ended; 15 to 17 are the ones put back, and their order must be this
  // one.
  EXPECT_EQ(sql().lines("SELECT name FROM pragma_table_info('TAXpending') WHERE cid >= 13"),
            (std::vector<std::string>{"skip_shared", "accepted", "zips", "scheduled_by",
                                      "cancelled_by"}));
  EXPECT_NO_THROW(kav::rates::check_own_tables(store_, kTax));
  const auto all = kav::rates::all_pending_changes(store_, kTax);
  // Both changes take effect on one day, so the earlier entry comes first.
  ASSERT_EQ(ids_of(all), (std::vector<std::int64_t>{state, zips}));
  EXPECT_EQ(all[0].target.kind, TargetKind::WholeState);
  // The older row has no value in the new zips column, and that must read as an empty list,
  // leaving it a whole-state change.
  EXPECT_TRUE(all[0].target.zips.empty());
  EXPECT_EQ(all[1].target.kind, TargetKind::ZipCodes);
  EXPECT_EQ(all[1].target.zips, std::vector<std::string>{"43215"});
}

TEST_F(PendingChangesTest, DueChangesByDateThenEntry) {
  // Entered out of date order; two on one day.
  const Date dates[] = {2027y / July / 1, 2027y / April / 1, 2027y / January / 1, 2027y / April / 1,
                        2028y / January / 1};
  // The ids follow this order of entry: 1 is July, 2 and 4 are April 1, 3 is January, and 5 is
  // January 2028.
  for (const Date date : dates) {
    kav::rates::add_pending_change(
        store_, kTax, pending_entry(date, {TargetKind::WholeState, "TX", "", 0}, "+0.1"));
  }
  struct Case {
    Date day;
    std::vector<std::int64_t> due;
  };
  // A change is due on its effective day itself, and stays due on later days until it is closed.
  // On 2027-04-01 the answer is 3, 2, 4: January first, then the two April changes by id. On
  // 2027-03-31 it is still 3 alone.
  const Case cases[] = {
      {2026y / December / 31, {}},
      {2027y / January / 1, {3}},
      {2027y / March / 31, {3}},
      {2027y / April / 1, {3, 2, 4}},
      {2027y / December / 31, {3, 2, 4, 1}},
      {2028y / January / 1, {3, 2, 4, 1, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids_of(kav::rates::due_changes(store_, kTax, c.day)), c.due)
        << kav::rates::date_text(c.day);
  }
  // Open changes are not limited by a day, so 5 is listed although it lies furthest ahead.
  EXPECT_EQ(ids_of(kav::rates::open_changes(store_, kTax)),
            (std::vector<std::int64_t>{3, 2, 4, 1, 5}));
  // The full list uses the same order by date and then id, not the order of entry.
  EXPECT_EQ(ids_of(kav::rates::all_pending_changes(store_, kTax)),
            (std::vector<std::int64_t>{3, 2, 4, 1, 5}));
}

TEST_F(PendingChangesTest, AppliedAndCancelledChangesAreNoLongerDue) {
  for (int i = 0; i < 4; ++i) {
    kav::rates::add_pending_change(
        store_, kTax,
        pending_entry(2027y / April / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.1"));
  }
  // Of four equal changes, 1 is closed by batch 17 and 2 by a cancel, which leaves 3 and 4 open.
  kav::rates::mark_applied(store_, kTax, 1, 17, "cron", "2027-04-01T05:00:00Z");
  EXPECT_EQ(kav::rates::cancel_pending_change(store_, kTax, 2, "keeper", "2027-03-01T09:00:00Z"),
            CancelOutcome::Cancelled);

  struct Case {
    std::int64_t id;
    CancelOutcome outcome;
  };
  // Each refusal has its own outcome, so a caller can tell an applied change from one cancelled
  // before and from an id that does not exist.
  const Case cancels[] = {{1, CancelOutcome::AlreadyApplied},
                          {2, CancelOutcome::AlreadyCancelled},
                          {99, CancelOutcome::NotFound}};
  for (const auto& c : cancels) {
    EXPECT_EQ(kav::rates::cancel_pending_change(store_, kTax, c.id, "keeper", "later"), c.outcome)
        << c.id;
  }
  EXPECT_EQ(ids_of(kav::rates::due_changes(store_, kTax, 2027y / April / 1)),
            (std::vector<std::int64_t>{3, 4}));

  // Applied and cancelled changes share closed_by and closed_at; the status says which of the two
  // ends they record.
  const auto applied = kav::rates::find_pending_change(store_, kTax, 1);
  EXPECT_EQ(applied->status, PendingStatus::Applied);
  EXPECT_EQ(applied->batch, 17);
  EXPECT_EQ(applied->closed_by, "cron");
  EXPECT_EQ(applied->closed_at, "2027-04-01T05:00:00Z");
  const auto cancelled = kav::rates::find_pending_change(store_, kTax, 2);
  EXPECT_EQ(cancelled->status, PendingStatus::Cancelled);
  // No batch carried out the cancelled change, so its batch stays 0.
  EXPECT_EQ(cancelled->batch, 0);
  EXPECT_EQ(cancelled->closed_by, "keeper");
  // Still the time of the first cancel: the refused one above, made with "later", must not
  // overwrite it.
  EXPECT_EQ(cancelled->closed_at, "2027-03-01T09:00:00Z");
}

TEST_F(PendingChangesTest, MarkingAppliedTwiceFailsAndChangesNothing) {
  kav::rates::add_pending_change(
      store_, kTax,
      pending_entry(2027y / April / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.1"));
  kav::rates::add_pending_change(
      store_, kTax,
      pending_entry(2027y / April / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.2"));
  kav::rates::mark_applied(store_, kTax, 1, 5, "cron", "first");
  kav::rates::cancel_pending_change(store_, kTax, 2, "keeper", "then");
  // Three ways to be unfit for marking: 1 is applied already, 2 is cancelled and 3 was never
  // entered. Each must throw, so a batch cannot go on as if it had closed the change.
  for (const std::int64_t id : {1, 2, 3}) {
    EXPECT_THROW(kav::rates::mark_applied(store_, kTax, id, 6, "cron", "second"), kav::Failure)
        << id;
  }
  // Batch 5 and "first" are still there, not 6 and "second". The cancelled row's batch is NULL in
  // the file, which ifnull turns into an empty text.
  EXPECT_EQ(sql().lines("SELECT id, status, ifnull(batch, ''), closed_time FROM TAXpending"),
            (std::vector<std::string>{"1|applied|5|first", "2|cancelled||then"}));
}

TEST_F(PendingChangesTest, MarkUndoneWithItsUnitOfWork) {
  kav::rates::add_pending_change(
      store_, kTax,
      pending_entry(2027y / April / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.1"));
  // Marking has to join the unit of work its caller began. If it committed by itself, a batch
  // rolled back later would leave its change marked applied and never due again.
  store_.begin_work();
  kav::rates::mark_applied(store_, kTax, 1, 5, "cron", "now");
  store_.rollback_work();
  EXPECT_EQ(ids_of(kav::rates::due_changes(store_, kTax, 2027y / April / 1)),
            (std::vector<std::int64_t>{1}));
}

TEST_F(PendingChangesTest, ARowAnotherProgramMadeUnreadableIsReported) {
  kav::rates::add_pending_change(
      store_, kTax,
      pending_entry(2027y / April / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.1"));
  struct Case {
    std::string update;
  };
  // The first text has the right form but names a day that does not exist, the second has the
  // wrong separators. Reading must refuse both, not just texts of the wrong shape.
  const Case cases[] = {{"effective = '2027-02-30'"}, {"effective = '2027/04/01'"}};
  for (const auto& c : cases) {
    // No WHERE is needed with a single row, and the second case overwrites the date the first one
    // left.
    sql().run("UPDATE TAXpending SET " + c.update);
    try {
      kav::rates::all_pending_changes(store_, kTax);
      // Reached only when reading did not throw; without it the test would pass silently in that
      // case.
      ADD_FAILURE() << c.update;
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(failure.message(),
                "Pending change 1 cannot be read: the TAXpending table was changed by another "
                "program");
    }
  }
  // The table's checks keep out what the programs could not read at all.
  EXPECT_NE(sql().execute("UPDATE TAXpending SET target_kind = 'zip'"), SQLITE_OK);
  // The word itself is valid, but this row has no batch and no closing details, so the status
  // cannot be set to applied alone.
  EXPECT_NE(sql().execute("UPDATE TAXpending SET status = 'applied'"), SQLITE_OK);
  EXPECT_NE(sql().execute("UPDATE TAXpending SET status = 'done'"), SQLITE_OK);
}

// The same words stand in the status column that the tests above read by SQL, so the two have to
// stay alike.
TEST(PendingChangeWords, Statuses) {
  EXPECT_EQ(kav::rates::status_word(PendingStatus::Pending), "pending");
  EXPECT_EQ(kav::rates::status_word(PendingStatus::Applied), "applied");
  EXPECT_EQ(kav::rates::status_word(PendingStatus::Cancelled), "cancelled");
}

}  // namespace
