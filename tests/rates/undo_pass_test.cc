// Taking a batch back when another program writes between the plan and the undo: what that
// program changed again is never overwritten unseen.
#include "rates/undo_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "common/records.h"
#include "rates/rate_tables.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::rates::kTaxTable;

struct Quiet : kav::rates::PassProgress {
  void counted(int) override {}
  void safe_point() override {}
};

class UndoPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kav::test::write_location_database(dir_.path(), 400);
    kav::test::write_tax_database(dir_.path(), 400);
  }

  void open(kav::store::TableStore& store) {
    store.open_table(dir_.file("KAV.DBZ"), "KAVinfo", kav::rates::kLocationTable,
                     kav::kLocationLayout);
    store.open_table(dir_.file("TAX.DBZ"), "TAXinfo", kTaxTable, kav::kTaxLayout);
  }

  // A change of the whole small state, by a program of its own; its batch.
  std::int64_t change_small_state(const char* change) {
    kav::store::TableStore store;
    open(store);
    Quiet quiet;
    return kav::rates::update_pass(
               store, {kav::rates::TargetKind::WholeState, kav::test::kSmallState, {}, 0},
               kav::rates::split_change(change), "other", quiet)
        .batch;
  }

  std::vector<std::string> rates() {
    return kav::test::SqlFile(dir_.file("TAX.DBZ"))
        .lines("SELECT ZipCode, TaxNum FROM TAXinfo ORDER BY ZipCode");
  }

  kav::test::TempDir dir_;
};

TEST_F(UndoPassTest, ABatchWrittenAfterThePlanFailsTheUndoWritingNothing) {
  const std::int64_t first = change_small_state("+1");
  ASSERT_NE(first, 0);
  kav::store::TableStore store;
  open(store);
  const auto plan = kav::rates::plan_undo(store, first);
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->held.empty());
  ASSERT_FALSE(plan->rows.empty());

  const std::int64_t second = change_small_state("+2");
  ASSERT_NE(second, 0);
  const auto after_second = rates();
  Quiet quiet;
  try {
    kav::rates::undo_pass(store, *plan, "kavrate", quiet);
    ADD_FAILURE() << "the undo went on";
  } catch (const kav::Failure& failure) {
    const std::string expected = "Batch " + std::to_string(first) +
                                 ": zip codes changed again meanwhile: \"" + plan->rows[0].zip +
                                 "\"";
    EXPECT_EQ(failure.message().substr(0, expected.size()), expected) << failure.message();
  }
  // The programs' way out after a failure.
  store.rollback_work();
  store.close();
  EXPECT_EQ(rates(), after_second);
  EXPECT_EQ(kav::test::SqlFile(dir_.file("TAX.DBZ")).value("SELECT count(*) FROM TAXbatch"), "2");

  // Planned again, the zip codes are held, and a plan made with them goes through.
  kav::store::TableStore again;
  open(again);
  const auto held = kav::rates::plan_undo(again, first);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->held.size(), held->rows.size());
  EXPECT_EQ(kav::rates::undo_pass(again, *held, "kavrate", quiet).count, 0);
}

TEST_F(UndoPassTest, NoSuchBatchPlansNothing) {
  kav::store::TableStore store;
  open(store);
  EXPECT_FALSE(kav::rates::plan_undo(store, 1));
  ASSERT_NE(change_small_state("+1"), 0);
  EXPECT_FALSE(kav::rates::plan_undo(store, 2));
}

}  // namespace
