/*
 * Checks rates over time in two parts. The steps forecast for a zip code from its rate today, its
 * locations and the pending changes must match what real update passes then write to the file,
 * change by change. After that, the rate on a given day is looked up from the journal of applied
 * batches, today's rate and the forecast steps. The first part works on files in the current
 * directory, so it moves into a temporary one and back.
 */
#include "rates/rate_as_of.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "rates/rate_tables.h"
#include "rates/update_pass.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/rates/pending_entry.h"

namespace {

using namespace std::chrono;
using kav::rates::AppliedRow;
using kav::rates::Date;
using kav::rates::PendingChange;
using kav::rates::RateSource;
using kav::rates::RateTarget;
using kav::rates::RateText;
using kav::rates::ScheduledStep;
using kav::rates::TargetKind;

// Builds the record from one line of fields parted by bars; the field between state and city is
// left empty.
kav::LocationRecord location(const std::string& zip, const std::string& state,
                             const std::string& city, const std::string& county) {
  return kav::test::sample::location_from_line(zip + "|" + state + "||" + city + "|" + county);
}

// A small set: a zip code in two counties, zip codes without a tax record, two states.
const std::vector<kav::LocationRecord> kLocations = {
    location("10001", "TX", "AUSTIN", "TRAVIS"),     location("10002", "TX", "DALLAS", "DALLAS"),
    location("10002", "TX", "DALLAS", "COLLIN"),     location("10003", "TX", "HOUSTON", "HARRIS"),
    location("10004", "NM", "SANTA FE", "SANTA FE"), location("10005", "TX", "HOUSTON", "HARRIS"),
    location("10006", "TX", "PLANO", "COLLIN"),
};
// 10003 and 10006 are left out, so they have locations but no tax record, and their rate today is
// none rather than zero.
const std::map<std::string, std::string> kRatesToday = {
    {"10001", "8.2500"}, {"10002", "8.0000"}, {"10004", "7.5000"}, {"10005", "8.2500"}};

// In the order they apply; each reaches a different part of the set, one county-at target
// only through the rate an earlier change left.
const std::vector<PendingChange> kPending = {
    kav::test::pending_entry(2027y / January / 1, {TargetKind::WholeState, "TX", "", 0}, "+0.5", 1),
    kav::test::pending_entry(2027y / January / 1, {TargetKind::CountyInState, "TX", "collin", 0},
                             "+.25", 2),
    kav::test::pending_entry(2027y / April / 1, {TargetKind::CountyAtRate, "TX", "HARRIS", 8.75f},
                             "9", 3),
    kav::test::pending_entry(2027y / April / 1, {TargetKind::CityInState, "TX", "HOUSTON", 0},
                             "-.125", 4),
    kav::test::pending_entry(2027y / July / 1, {TargetKind::WholeState, "NM", "", 0}, "7.25", 5),
    kav::test::pending_entry(2027y / July / 1, {TargetKind::CountyInState, "TX", "DALLAS", 0},
                             "-1.5", 6),
    kav::test::pending_entry(2027y / October / 1,
                             {TargetKind::CountyAtRate, "TX", "HARRIS", 0.375f}, "+2", 7),
};

// The update pass asks for a progress object; this one lets it run without reporting or stopping.
struct NoProgress : kav::rates::PassProgress {
  void counted(int) override {}
  void safe_point() override {}
};

// Opens TAX.DBZ by its bare name, so it works only while the test's directory is the current one.
// The padding of the rate is trimmed, and a zip code without a row gives no rate, in the same form
// as today_of, so the two can be compared.
RateText rate_in_file(const std::string& zip) {
  const auto rows = kav::test::SqlFile("TAX.DBZ").rows(
      "SELECT rtrim(TaxNum) FROM TAXinfo WHERE ZipCode = ?1", {zip});
  if (rows.empty()) return std::nullopt;
  return rows.front().front();
}

// Returns every record of the zip code, since a target may reach it through any one of them: 10002
// has two, in DALLAS and COLLIN counties.
std::vector<kav::LocationRecord> locations_of(const std::string& zip) {
  std::vector<kav::LocationRecord> found;
  for (const auto& record : kLocations) {
    if (kav::trim_right(kav::text_of(record.zip_code)) == zip) found.push_back(record);
  }
  return found;
}

RateText today_of(const std::string& zip) {
  const auto found = kRatesToday.find(zip);
  if (found == kRatesToday.end()) return std::nullopt;
  return found->second;
}

// The steps agree with the update pass itself: running the passes one by one on real files,
// every zip code's rate after each pass is the new rate of its last step so far.
TEST(ScheduledSteps, AgreeWithTheUpdatePass) {
  kav::test::TempDir dir;
  const auto old_directory = std::filesystem::current_path();
  // The tables are opened by bare names here and in rate_in_file, so the current directory decides
  // which files are used.
  std::filesystem::current_path(dir.path());
  {
    // The store lives in a block of its own so that it is closed before the current directory is
    // set back.
    kav::store::TableStore store;
    store.open_table("KAV.DBZ", "KAVinfo", kav::rates::kLocationTable, kav::kLocationLayout);
    store.open_table("TAX.DBZ", "TAXinfo", kav::rates::kTaxTable, kav::kTaxLayout);
    std::vector<kav::TaxRecord> taxes;
    for (const auto& [zip, rate] : kRatesToday) {
      auto tax = kav::blank_record<kav::TaxRecord>();
      kav::put_text(tax.zip_code, zip);
      kav::put_text(tax.tax_num, rate);
      taxes.push_back(tax);
    }
    kav::test::sample::insert_all(store, kav::rates::kLocationTable, kLocations);
    kav::test::sample::insert_all(store, kav::rates::kTaxTable, taxes);
    kav::test::sample::create_indexes(store, kav::rates::kLocationTable, kav::TableKind::Location);
    kav::test::sample::create_indexes(store, kav::rates::kTaxTable, kav::TableKind::Tax);

    std::map<std::string, std::vector<ScheduledStep>> steps;
    const auto held = kav::rates::held_changes(kPending);
    // The steps are worked out before any pass runs, from the rates in memory, so they cannot
    // borrow anything from the file they are compared with.
    for (const std::string zip : {"10001", "10002", "10003", "10004", "10005", "10006"}) {
      steps[zip] = kav::rates::scheduled_steps(today_of(zip), locations_of(zip), held);
    }
    NoProgress progress;
    // Follows the order of kPending, because a later target may depend on the rate an earlier
    // change left.
    for (const auto& change : kPending) {
      kav::rates::update_pass(store, change.target, kav::rates::change_of(change), "test",
                              progress);
      for (const auto& [zip, zip_steps] : steps) {
        RateText expected = today_of(zip);
        for (const auto& step : zip_steps) {
          // Takes the last step whose change has run by now; this works because the ids rise in
          // the order of applying. For 10002 after change 2 the steps of 1 and 2 count, 8.0000 to
          // 8.5000 to 8.7500, and that of 6 does not yet.
          if (step.change <= change.id) expected = step.new_rate;
        }
        // All zip codes are checked after each pass, so a pass that touches one outside its target
        // shows up too.
        EXPECT_EQ(rate_in_file(zip), expected) << zip << " after change " << change.id;
      }
    }
    // Each step starts where the one before ended.
    for (const auto& [zip, zip_steps] : steps) {
      RateText rate = today_of(zip);
      for (const auto& step : zip_steps) {
        EXPECT_EQ(step.old_rate, rate) << zip << " change " << step.change;
        rate = step.new_rate;
      }
    }
    // The county-at targets reach only the zip codes at their rate by then.
    std::vector<std::int64_t> harris;
    for (const auto& step : steps["10003"]) harris.push_back(step.change);
    // With no rate today, +0.5 gives 0.5, which is not the 8.75 that change 3 asks for. Change 4
    // takes it down by .125 to 0.375, just the rate at which change 7 applies.
    EXPECT_EQ(harris, (std::vector<std::int64_t>{1, 4, 7}));
    harris.clear();
    for (const auto& step : steps["10005"]) harris.push_back(step.change);
    // Same city and county, but 8.25 plus 0.5 is 8.75, so change 3 sets it to 9. Change 4 leaves
    // 8.875, and change 7 passes it by.
    EXPECT_EQ(harris, (std::vector<std::int64_t>{1, 3, 4}));
  }
  // Set back before dir goes out of scope, so the process is not left standing in a temporary
  // directory.
  std::filesystem::current_path(old_directory);
}

TEST(ScheduledSteps, NoneForAZipCodeNoTargetReaches) {
  // The pending changes name only TX and NM, so a zip code in OK has no steps even though it has a
  // rate.
  const std::vector<kav::LocationRecord> tulsa = {location("20001", "OK", "TULSA", "TULSA")};
  EXPECT_TRUE(
      kav::rates::scheduled_steps(std::string("7.0000"), tulsa, kav::rates::held_changes(kPending))
          .empty());
  // Without locations nothing can match a target, whatever its kind.
  EXPECT_TRUE(
      kav::rates::scheduled_steps(std::nullopt, {}, kav::rates::held_changes(kPending)).empty());
}

// The meaning of from depends on the source: a batch for BeforeBatch, a pending change for
// Scheduled, and 0 for Today.
struct AsOfCase {
  Date day;
  RateText rate;
  RateSource source;
  std::int64_t from;
};

TEST(RateAsOf, FromTheJournalTodayAndThePendingChanges) {
  // Added by batch 2 in force from 2026-10-01, changed by 3 and 5; two changes pending.
  const std::vector<AppliedRow> journal = {
      {2, 2026y / October / 1, std::nullopt, "8.0000"},
      {3, 2027y / January / 1, "8.0000", "8.2500"},
      {5, 2027y / April / 1, "8.2500", "8.5000"},
  };
  const RateText today = "8.5000";
  // The first step starts from today's rate and the second from where the first ended, as
  // scheduled steps do.
  const std::vector<ScheduledStep> steps = {
      {7, 2027y / July / 1, "8.5000", "9.0000"},
      {9, 2027y / October / 1, "9.0000", "8.7500"},
  };
  // If batches took effect after the day, the earliest of them gives its old rate: on 2026-12-31
  // that is batch 3, with 8.0000. Before batch 2 there was no rate at all. From 2027-04-01 no
  // later batch is left, so today's rate holds until the first step. After that the last step on
  // or before the day counts, so 2027-09-30 still has 9.0000 from change 7. A batch or step counts
  // on its own day.
  const AsOfCase cases[] = {
      {2026y / September / 30, std::nullopt, RateSource::BeforeBatch, 2},
      {2026y / October / 1, "8.0000", RateSource::BeforeBatch, 3},
      {2026y / December / 31, "8.0000", RateSource::BeforeBatch, 3},
      {2027y / January / 1, "8.2500", RateSource::BeforeBatch, 5},
      {2027y / March / 31, "8.2500", RateSource::BeforeBatch, 5},
      {2027y / April / 1, "8.5000", RateSource::Today, 0},
      {2027y / June / 30, "8.5000", RateSource::Today, 0},
      {2027y / July / 1, "9.0000", RateSource::Scheduled, 7},
      {2027y / September / 30, "9.0000", RateSource::Scheduled, 7},
      {2027y / October / 1, "8.7500", RateSource::Scheduled, 9},
      {9999y / December / 31, "8.7500", RateSource::Scheduled, 9},
  };
  for (const auto& c : cases) {
    const auto found = kav::rates::rate_as_of(c.day, today, journal, steps);
    const std::string day = kav::rates::date_text(c.day);
    EXPECT_EQ(found.rate, c.rate) << day;
    EXPECT_EQ(found.source, c.source) << day;
    EXPECT_EQ(found.from, c.from) << day;
  }
}

TEST(RateAsOf, AChangeAppliedLateCountsFromItsEffectiveDate) {
  // Batch 4 applied a change in force from 2027-01-01 only on 2027-01-05.
  const std::vector<AppliedRow> journal = {{4, 2027y / January / 1, "6.0000", "6.5000"}};
  const AsOfCase cases[] = {
      {2026y / December / 31, "6.0000", RateSource::BeforeBatch, 4},
      {2027y / January / 1, "6.5000", RateSource::Today, 0},
      {2027y / January / 4, "6.5000", RateSource::Today, 0},
  };
  for (const auto& c : cases) {
    const auto found = kav::rates::rate_as_of(c.day, "6.5000", journal, {});
    EXPECT_EQ(found.rate, c.rate) << kav::rates::date_text(c.day);
    EXPECT_EQ(found.source, c.source);
    EXPECT_EQ(found.from, c.from);
  }
}

TEST(RateAsOf, WithoutJournalOrPendingChangesTodaysRateOrNone) {
  // With nothing to look back or ahead to, even a day long past gets today's rate. Having none is
  // an answer too, and its source is still Today.
  for (const RateText& today : {RateText("7.0000"), RateText()}) {
    const auto found = kav::rates::rate_as_of(2020y / January / 1, today, {}, {});
    EXPECT_EQ(found.rate, today);
    EXPECT_EQ(found.source, RateSource::Today);
  }
}

}  // namespace
