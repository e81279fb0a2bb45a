#include "rates/apply_due.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/failure.h"
#include "rates/rate_tables.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/rates/pending_entry.h"

namespace {

using namespace std::chrono;
using kav::rates::DueOutcome;
using kav::rates::PendingStatus;
using kav::rates::TargetKind;

constexpr int kTax = kav::rates::kTaxTable;

// Ends the pass at its n-th record, as a failure or a break would.
struct FailingProgress : kav::rates::PassProgress {
  int left = -1;  // records until the failure; -1 for none
  void counted(int) override {}
  void safe_point() override {
    if (left == 0) throw kav::Failure("Disk full");
    if (left > 0) --left;
  }
};

kav::LocationRecord location(const std::string& zip, const std::string& state,
                             const std::string& county) {
  return kav::test::sample::location_from_line(zip + "|" + state + "||CITY|" + county);
}

// Two states' zip codes, every one at 6.0000, with three changes due by 2027-04-01.
class ApplyDueTest : public testing::Test {
 protected:
  void SetUp() override {
    old_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    store_.open_table("KAV.DBZ", "KAVinfo", kav::rates::kLocationTable, kav::kLocationLayout);
    store_.open_table("TAX.DBZ", "TAXinfo", kTax, kav::kTaxLayout);
    const std::vector<kav::LocationRecord> locations = {
        location("10001", "TX", "HARRIS"), location("10002", "TX", "HARRIS"),
        location("10003", "TX", "DALLAS"), location("20001", "NM", "SANTA FE")};
    std::vector<kav::TaxRecord> taxes;
    for (const auto& l : locations) {
      auto tax = kav::blank_record<kav::TaxRecord>();
      kav::put_text(tax.zip_code, kav::text_of(l.zip_code));
      kav::put_text(tax.tax_num, "6.0000");
      taxes.push_back(tax);
    }
    kav::test::sample::insert_all(store_, kav::rates::kLocationTable, locations);
    kav::test::sample::insert_all(store_, kTax, taxes);
    kav::test::sample::create_indexes(store_, kav::rates::kLocationTable, kav::TableKind::Location);
    kav::test::sample::create_indexes(store_, kTax, kav::TableKind::Tax);
    using kav::test::pending_entry;
    for (const auto& change :
         {pending_entry(2027y / January / 1, {TargetKind::WholeState, "TX", "", 0}, "+1"),
          pending_entry(2027y / April / 1, {TargetKind::CountyInState, "TX", "HARRIS", 0}, "+1"),
          pending_entry(2027y / January / 1, {TargetKind::WholeState, "NM", "", 0}, "7")}) {
      kav::rates::add_pending_change(store_, kTax, change);
    }
  }
  void TearDown() override { std::filesystem::current_path(old_directory_); }

  std::vector<std::string> rates() {
    return kav::test::SqlFile("TAX.DBZ").lines(
        "SELECT ZipCode, TaxNum FROM TAXinfo ORDER BY ZipCode");
  }
  std::vector<std::string> statuses() {
    return kav::test::SqlFile("TAX.DBZ").lines(
        "SELECT p.id, p.status, ifnull(b.in_force, '') FROM TAXpending AS p LEFT JOIN TAXbatch "
        "AS b ON b.id = p.batch ORDER BY p.id");
  }

  std::vector<DueOutcome> apply(kav::rates::Date today, kav::rates::PassProgress& progress,
                                const std::function<void(const DueOutcome&)>& also = {}) {
    std::vector<DueOutcome> outcomes;
    kav::rates::apply_due(store_, today, "test", "cron", progress, [&](const DueOutcome& o) {
      outcomes.push_back(o);
      if (also) also(o);
    });
    return outcomes;
  }

  kav::test::TempDir dir_;
  std::filesystem::path old_directory_;
  kav::store::TableStore store_;
};

TEST_F(ApplyDueTest, AppliesWhatIsDueOnceInForceFromEachDate) {
  FailingProgress progress;
  const auto first = apply(2027y / January / 1, progress);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].change.id, 1);
  EXPECT_EQ(first[1].change.id, 3);
  EXPECT_EQ(first[0].pass.count, 3);
  EXPECT_TRUE(apply(2027y / January / 1, progress).empty());
  EXPECT_EQ(statuses(), (std::vector<std::string>{"1|applied|2027-01-01", "2|pending|",
                                                  "3|applied|2027-01-01"}));
  ASSERT_EQ(apply(2027y / April / 9, progress).size(), 1u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"1|applied|2027-01-01", "2|applied|2027-04-01",
                                                  "3|applied|2027-01-01"}));
  EXPECT_EQ(rates(), (std::vector<std::string>{"10001|8.0000", "10002|8.0000", "10003|7.0000",
                                               "20001|7.0000"}));
}

TEST_F(ApplyDueTest, AFailingPassIsUndoneWholeAndStaysPending) {
  // The second due change (NM) fails at its first record; the first (TX) stays applied.
  FailingProgress progress;
  std::vector<std::int64_t> done;
  const auto fail_next = [&](const DueOutcome& o) {
    done.push_back(o.change.id);
    progress.left = 0;
  };
  EXPECT_THROW(apply(2027y / April / 1, progress, fail_next), kav::Failure);
  EXPECT_EQ(done, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"1|applied|2027-01-01", "2|pending|", "3|pending|"}));
  EXPECT_EQ(rates(), (std::vector<std::string>{"10001|7.0000", "10002|7.0000", "10003|7.0000",
                                               "20001|6.0000"}));
  EXPECT_EQ(kav::test::SqlFile("TAX.DBZ").value("SELECT count(*) FROM TAXbatch"), "1");

  // The next run goes on from there.
  progress.left = -1;
  EXPECT_EQ(apply(2027y / April / 1, progress).size(), 2u);
  EXPECT_EQ(rates(), (std::vector<std::string>{"10001|8.0000", "10002|8.0000", "10003|7.0000",
                                               "20001|7.0000"}));
}

TEST_F(ApplyDueTest, APassThatEndsStaysItsOwnEndWhenTheChangeCannotBeReadAgain) {
  // After the first change of a run, another program damages the NM change's row, and the NM
  // pass ends at its first record: by a failure, then, in a later run, by a break.
  struct EndingProgress : kav::rates::PassProgress {
    bool end = false;
    bool by_break = false;
    void counted(int) override {}
    void safe_point() override {
      if (!end) return;
      if (by_break) throw kav::BreakRequest{};
      throw kav::Failure("Disk full");
    }
  };
  for (const bool by_break : {false, true}) {
    SCOPED_TRACE(by_break ? "break" : "failure");
    const kav::rates::Date today = by_break ? 2027y / May / 1 : 2027y / April / 1;
    EndingProgress progress;
    progress.by_break = by_break;
    const auto damage_next = [&](const DueOutcome&) {
      kav::test::SqlFile("TAX.DBZ", kav::test::SqlMode::ReadWrite)
          .run(
              "UPDATE TAXpending SET effective = 'XXXX-XX-XX' WHERE status = 'pending' AND "
              "state = 'NM'");
      progress.end = true;
    };
    try {
      apply(today, progress, damage_next);
      ADD_FAILURE() << "the pass did not end";
    } catch (const kav::BreakRequest&) {
      EXPECT_TRUE(by_break);
    } catch (const kav::Failure& failure) {
      EXPECT_FALSE(by_break);
      EXPECT_EQ(failure.message(), "Disk full");
    }
    // Readable again, and due after the Harris change.
    kav::test::SqlFile("TAX.DBZ", kav::test::SqlMode::ReadWrite)
        .run("UPDATE TAXpending SET effective = '2027-05-01' WHERE state = 'NM'");
  }
  EXPECT_EQ(statuses(), (std::vector<std::string>{"1|applied|2027-01-01", "2|applied|2027-04-01",
                                                  "3|pending|"}));
  EXPECT_EQ(rates(), (std::vector<std::string>{"10001|8.0000", "10002|8.0000", "10003|7.0000",
                                               "20001|6.0000"}));
}

TEST_F(ApplyDueTest, AChangeAnotherRunTookMeanwhileIsNotAppliedAgain) {
  FailingProgress progress;
  // Between the first change and the next, another program marks the next one applied.
  const auto other_run = [&](const DueOutcome& o) {
    if (o.change.id == 1) {
      kav::test::SqlFile("TAX.DBZ", kav::test::SqlMode::ReadWrite)
          .run("UPDATE TAXpending SET status = 'applied', batch = 99 WHERE id = 3");
    }
  };
  const auto outcomes = apply(2027y / April / 1, progress, other_run);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_FALSE(outcomes[0].taken_elsewhere);
  EXPECT_TRUE(outcomes[1].taken_elsewhere);
  EXPECT_EQ(outcomes[1].change.id, 3);
  EXPECT_FALSE(outcomes[2].taken_elsewhere);
  EXPECT_EQ(rates(), (std::vector<std::string>{"10001|8.0000", "10002|8.0000", "10003|7.0000",
                                               "20001|6.0000"}));
  EXPECT_EQ(kav::test::SqlFile("TAX.DBZ").value("SELECT count(*) FROM TAXbatch"), "2");
}

}  // namespace
