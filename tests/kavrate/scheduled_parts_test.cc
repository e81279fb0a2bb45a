// A part of the states' files that begins after today, imported on a held day: the zip codes it
// reaches are scheduled to their new combined rate on its day, and apply-due under a clock held
// past it gives them that rate, under the review rules of every scheduled change; a cancelled
// change is not applied; an import of other files replaces the schedule; the undo of an import
// takes its schedule back, and the undo of that undo brings it back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/kavrate/sst_files.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::sst::base_rates;
using kav::test::sst::Boundary;
using kav::test::sst::boundary;
using kav::test::sst::crlf;
using kav::test::sst::JurisdictionsTest;
using kav::test::sst::rate;
using nlohmann::json;

constexpr char kAfterTheDay[] = "2027-04-02 06:00:00";

// Ohio's rates with Columbus's rising from 0.50 to `city_then` on 2027-04-01.
std::string rates_rising_to(const std::string& city_then) {
  return crlf({rate("45", "39", "0.05750"), rate("00", "049", "0.01250"),
               rate("01", "18000", "0.00500", "20000101", "20270331"),
               rate("01", "18000", city_then, "20270401", "99991231")});
}

// 43215 and 43210 in Columbus.
std::string two_zip_codes() {
  Boundary other;
  other.zip_low = other.zip_high = "43210";
  return crlf({boundary({}), boundary(other)});
}

class ScheduledPartsTest : public JurisdictionsTest {
 protected:
  json pending(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--format", "json", "pending"};
    args.insert(args.end(), more.begin(), more.end());
    return json::parse(kavrate(args).out);
  }
  std::string status_of(int id) {
    return SqlFile(dir_.file("TAX.DBZ"))
        .value("SELECT status FROM TAXpending WHERE id = ?1", {std::to_string(id)});
  }
  std::string last_batch() {
    return SqlFile(dir_.file("TAX.DBZ")).value("SELECT max(id) FROM TAXbatch");
  }
  RunResult apply_due_after_the_day(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"apply-due"};
    args.insert(args.end(), more.begin(), more.end());
    return kavrate_on(kAfterTheDay, args);
  }
};

TEST_F(ScheduledPartsTest, AFutureBeginDateIsScheduledAndAppliedOnItsDay) {
  import_both(rates_rising_to("0.01000"), two_zip_codes());
  const json rows = pending().at("rows");
  ASSERT_EQ(rows.size(), 1u) << rows;
  EXPECT_EQ(rows[0].at("effective"), "2027-04-01");
  EXPECT_EQ(rows[0].at("kind"), "zip");
  EXPECT_EQ(rows[0].at("target"), "OH 43210 43215");
  EXPECT_EQ(rows[0].at("change"), "8.0000");
  EXPECT_EQ(tax_rate("43215"), "7.5000");

  // The same files again change nothing, the schedule included.
  const RunResult again =
      kavrate({"import", "--format", "sst-boundary", "--accept-review", "b.csv"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("on 2027-04-01 2 zip codes take another rate by parts that begin or "
                           "end then: already scheduled as change 1"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ")).value("SELECT count(*) FROM TAXpending"), "1");

  EXPECT_EQ(kavrate({"apply-due"}).status, 0);
  EXPECT_EQ(tax_rate("43215"), "7.5000") << "not before its day";
  const RunResult applied = apply_due_after_the_day();
  ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
  EXPECT_EQ(tax_rate("43215"), "8.0000");
  EXPECT_EQ(tax_rate("43210"), "8.0000");
  EXPECT_EQ(tax_rate("43211"), "5.5000") << "a zip code the boundary does not reach";
  EXPECT_EQ(status_of(1), "applied");
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ"))
                .value("SELECT target_kind || ' ' || in_force FROM TAXbatch WHERE id = ?1",
                       {last_batch()}),
            "zip 2027-04-01");
}

TEST_F(ScheduledPartsTest, AMoveOfMoreThanThreePointsWaitsForItsReview) {
  import_both(rates_rising_to("0.04000"), two_zip_codes());
  const RunResult held = apply_due_after_the_day();
  EXPECT_EQ(held.status, 3) << held.out << held.err;
  EXPECT_EQ(tax_rate("43215"), "7.5000");
  EXPECT_NE(held.err.find("change 1 needs review"), std::string::npos) << held.err;
  const RunResult accepted = apply_due_after_the_day({"--accept-review"});
  ASSERT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(tax_rate("43215"), "11.0000");
}

TEST_F(ScheduledPartsTest, ACancelledChangeIsNotApplied) {
  import_both(rates_rising_to("0.01000"), two_zip_codes());
  ASSERT_EQ(kavrate({"cancel", "1"}).status, 0);
  EXPECT_EQ(apply_due_after_the_day().status, 0);
  EXPECT_EQ(tax_rate("43215"), "7.5000");
  EXPECT_EQ(status_of(1), "cancelled");
}

TEST_F(ScheduledPartsTest, UndoOfTheImportTakesItsScheduleBackAndItsUndoBringsItBack) {
  const auto before = tax_table();
  import_both(rates_rising_to("0.01000"), two_zip_codes());
  const std::string import_batch = last_batch();
  const RunResult dry = kavrate({"undo", "--dry-run", import_batch});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.err.find("scheduled change 1 would be cancelled"), std::string::npos) << dry.err;
  EXPECT_EQ(status_of(1), "pending");
  const RunResult undo = kavrate({"undo", import_batch});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.err.find("scheduled change 1 cancelled"), std::string::npos) << undo.err;
  EXPECT_EQ(tax_table(), before);
  EXPECT_EQ(status_of(1), "cancelled");
  EXPECT_EQ(apply_due_after_the_day().status, 0);
  EXPECT_EQ(tax_rate("43215"), "5.5000");

  const RunResult redo_dry = kavrate({"undo", "--dry-run", last_batch()});
  EXPECT_NE(redo_dry.err.find("scheduled change 1 would be pending again"), std::string::npos)
      << redo_dry.err;
  const RunResult redo = kavrate({"undo", last_batch()});
  ASSERT_EQ(redo.status, 0) << redo.err;
  EXPECT_NE(redo.err.find("scheduled change 1 pending again"), std::string::npos) << redo.err;
  EXPECT_EQ(status_of(1), "pending");
  EXPECT_EQ(tax_rate("43215"), "7.5000");
  EXPECT_EQ(apply_due_after_the_day().status, 0);
  EXPECT_EQ(tax_rate("43215"), "8.0000");
}

TEST_F(ScheduledPartsTest, FilesWithOtherRatesAheadReplaceTheScheduleUntilTheirUndo) {
  import_both(rates_rising_to("0.01000"), two_zip_codes());
  const RunResult other =
      kavrate({"import", "--format", "sst-rate", file("r2.csv", rates_rising_to("0.00750"))});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.err.find("scheduled change 1 of an earlier import cancelled"), std::string::npos)
      << other.err;
  const json rows = pending().at("rows");
  ASSERT_EQ(rows.size(), 1u) << rows;
  EXPECT_EQ(rows[0].at("id"), 2);
  EXPECT_EQ(rows[0].at("change"), "7.7500");

  ASSERT_EQ(kavrate({"undo", last_batch()}).status, 0);
  EXPECT_EQ(status_of(2), "cancelled");
  EXPECT_EQ(status_of(1), "pending");
  EXPECT_EQ(apply_due_after_the_day().status, 0);
  EXPECT_EQ(tax_rate("43215"), "8.0000");
}

// A rate that ends without another after it, and one that comes back: each day is scheduled
// against the day before it.
TEST_F(ScheduledPartsTest, EachDayIsScheduledAgainstTheDayBefore) {
  import_both(crlf({rate("45", "39", "0.05750"), rate("00", "049", "0.01250"),
                    rate("01", "18000", "0.00500", "20000101", "20270331"),
                    rate("01", "18000", "0.01000", "20270401", "20270630"),
                    rate("01", "18000", "0.00500", "20270701", "99991231")}),
              crlf({boundary({})}));
  const json rows = pending().at("rows");
  ASSERT_EQ(rows.size(), 2u) << rows;
  EXPECT_EQ(rows[0].at("effective"), "2027-04-01");
  EXPECT_EQ(rows[0].at("change"), "8.0000");
  EXPECT_EQ(rows[1].at("effective"), "2027-07-01");
  EXPECT_EQ(rows[1].at("change"), "7.5000");
  ASSERT_EQ(kavrate_on("2027-07-02 06:00:00", {"apply-due"}).status, 0);
  EXPECT_EQ(tax_rate("43215"), "7.5000");
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ"))
                .value("SELECT count(*) FROM TAXbatch WHERE in_force "
                       "IN ('2027-04-01', '2027-07-01')"),
            "2");
}

}  // namespace
