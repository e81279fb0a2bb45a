// The days ahead as zip codes changes under the batch that scheduled them: the same days again
// keep them, other days replace them, and taking a batch's schedule back cancels what it
// scheduled and makes pending again what it replaced, unless the state has a later schedule.
#include "rates/zip_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rates/pending_changes.h"
#include "rates/rate_tables.h"
#include "store/table_store.h"
#include "tests/harness/temp_dir.h"

namespace {

using namespace std::chrono;
using kav::rates::DaySchedule;
using kav::rates::PartsAhead;
using kav::rates::PendingStatus;

constexpr int kOhio = 39;
constexpr int kTax = kav::rates::kTaxTable;

// 43210 and 43215 of Ohio at the rate from 2027-04-01.
std::vector<PartsAhead> april_at(kav::rates::RateUnits rate) {
  return {{2027y / April / 1, {{"43210", kOhio, rate, 0}, {"43215", kOhio, rate, 0}}}};
}

class ZipScheduleTest : public testing::Test {
 protected:
  void SetUp() override {
    store_.open_table(dir_.file("TAX.DBZ"), "TAXinfo", kTax, kav::kTaxLayout);
  }
  DaySchedule schedule(std::int64_t batch, const std::vector<PartsAhead>& days) {
    store_.begin_work();
    DaySchedule made = kav::rates::schedule_days(store_, kTax, batch, {kOhio}, days, "keeper",
                                                 "2027-03-15T12:00:00Z");
    store_.commit_work();
    return made;
  }
  PendingStatus status_of(std::int64_t id) {
    return kav::rates::find_pending_change(store_, kTax, id)->status;
  }

  kav::test::TempDir dir_;
  kav::store::TableStore store_;
};

TEST_F(ZipScheduleTest, TheSameDaysAreKeptAndOthersReplaceThem) {
  const DaySchedule first = schedule(1, april_at(80000));
  ASSERT_EQ(first.days, (std::vector<std::vector<std::int64_t>>{{1}}));
  const auto change = kav::rates::find_pending_change(store_, kTax, 1);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->target.kind, kav::rates::TargetKind::ZipCodes);
  EXPECT_EQ(change->target.state, "OH");
  EXPECT_EQ(change->target.zips, (std::vector<std::string>{"43210", "43215"}));
  EXPECT_EQ(change->change_text, "8.0000");

  const DaySchedule again = schedule(2, april_at(80000));
  EXPECT_TRUE(again.kept);
  EXPECT_EQ(again.days, first.days);
  EXPECT_EQ(kav::rates::all_pending_changes(store_, kTax).size(), 1u);

  const DaySchedule other = schedule(3, april_at(77500));
  EXPECT_FALSE(other.kept);
  EXPECT_EQ(other.cancelled, std::vector<std::int64_t>{1});
  EXPECT_EQ(other.days, (std::vector<std::vector<std::int64_t>>{{2}}));
  EXPECT_EQ(status_of(1), PendingStatus::Cancelled);
}

TEST_F(ZipScheduleTest, TakingBackASchedulePutsBackWhatItReplacedUnlessALaterOneStands) {
  schedule(1, april_at(80000));  // change 1
  schedule(3, april_at(77500));  // change 2, in place of 1
  schedule(4, april_at(76000));  // change 3, in place of 2

  store_.begin_work();
  EXPECT_TRUE(kav::rates::has_schedule_of(store_, kTax, 3));
  const auto middle = kav::rates::take_back_schedule(store_, kTax, 3, 5, "keeper", "now");
  store_.commit_work();
  EXPECT_TRUE(middle.cancelled.empty()) << "its change was replaced already";
  EXPECT_TRUE(middle.reopened.empty()) << "batch 4's change stands for the state";
  EXPECT_EQ(status_of(1), PendingStatus::Cancelled);

  store_.begin_work();
  const auto last = kav::rates::take_back_schedule(store_, kTax, 4, 6, "keeper", "now");
  store_.commit_work();
  EXPECT_EQ(last.cancelled, std::vector<std::int64_t>{3});
  EXPECT_EQ(last.reopened, std::vector<std::int64_t>{2});
  EXPECT_EQ(status_of(2), PendingStatus::Pending);

  // Batch 6 scheduled change 2 again, so its own undo takes it back and puts back change 3.
  store_.begin_work();
  const auto redo = kav::rates::take_back_schedule(store_, kTax, 6, 7, "keeper", "now");
  store_.commit_work();
  EXPECT_EQ(redo.cancelled, std::vector<std::int64_t>{2});
  EXPECT_EQ(redo.reopened, std::vector<std::int64_t>{3});
  EXPECT_FALSE(kav::rates::has_schedule_of(store_, kTax, 1));
}

}  // namespace
