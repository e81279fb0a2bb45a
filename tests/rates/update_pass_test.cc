#include "rates/update_pass.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/fixed_text.h"
#include "rates/pass_progress.h"
#include "rates/pass_tax_rates.h"
#include "rates/rate_change.h"
#include "rates/rate_tables.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::rates::kLocationTable;
using kav::rates::kTaxTable;
using kav::rates::RateTarget;
using kav::rates::TargetKind;
using kav::test::SqlFile;

struct TaxRow {
  std::string zip, tax_num, notes, hold1, hold2;
};
using TaxRows = std::map<sqlite3_int64, TaxRow>;

TaxRows read_tax_rows() {
  TaxRows rows;
  for (auto& row :
       SqlFile("TAX.DBZ").rows("SELECT rowid, rtrim(ZipCode), rtrim(TaxNum), "
                               "rtrim(Notes), rtrim(Hold1), rtrim(Hold2) FROM TAXinfo")) {
    rows[std::stoll(row[0])] = {row[1], row[2], row[3], row[4], row[5]};
  }
  return rows;
}

// The distinct zip codes the location table holds for a condition on State, City, County.
std::set<std::string> zip_codes_where(const std::string& condition,
                                      const std::vector<std::string>& params) {
  std::set<std::string> zips;
  for (auto& row :
       SqlFile("KAV.DBZ").rows("SELECT rtrim(ZipCode) FROM KAVinfo WHERE " + condition, params)) {
    zips.insert(row[0]);
  }
  return zips;
}

std::string integrity(const std::string& file) {
  return SqlFile(file).integrity();
}

std::string file_bytes(const std::string& file) {
  return kav::test::read_file(file);
}

const std::vector<kav::LocationRecord>& sample_locations() {
  static const auto records = kav::test::sample::read_sample_locations(SAMPLE_DATA_DIR);
  return records;
}

RateTarget target(TargetKind kind, std::string state, std::string place = {},
                  float existing_rate = 0) {
  return {kind, std::move(state), std::move(place), existing_rate};
}

// What a pass reports: every count in order, over all the passes it is given to. It breaks the
// pass off at the chosen safe point (1 for the first), as a Ctrl+C there would.
class RecordingProgress : public kav::rates::PassProgress {
 public:
  void counted(int count) override { counts.push_back(count); }
  void safe_point() override {
    if (++safe_points == break_at) throw kav::BreakRequest{};
  }

  std::vector<int> counts;
  int safe_points = 0;
  int break_at = 0;  // none
};

// The two database files of the sample in a fresh directory, opened as the utility opens them.
class UpdatePassTest : public testing::Test {
 protected:
  void SetUp() override {
    old_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    store_ = std::make_unique<kav::store::TableStore>();
    store_->open_table("KAV.DBZ", "KAVinfo", kLocationTable, kav::kLocationLayout);
    store_->open_table("TAX.DBZ", "TAXinfo", kTaxTable, kav::kTaxLayout);
    kav::test::sample::insert_all(*store_, kLocationTable, sample_locations());
    kav::test::sample::insert_all(*store_, kTaxTable,
                                  kav::test::sample::sample_tax_records(sample_locations()));
    kav::test::sample::create_indexes(*store_, kLocationTable, kav::TableKind::Location);
    kav::test::sample::create_indexes(*store_, kTaxTable, kav::TableKind::Tax);
  }

  void TearDown() override {
    store_.reset();
    std::filesystem::current_path(old_directory_);
  }

  // The files opened again with the tax table's ZipCode index in the form of files made before
  // the sort keys (its column under the collation).
  void reopen_with_zip_index_made_before() {
    store_.reset();
    {
      SqlFile tax("TAX.DBZ", kav::test::SqlMode::ReadWrite);
      tax.run("DROP INDEX \"TAXinfo.ZipCode\"");
      tax.run("CREATE INDEX \"TAXinfo.ZipCode\" ON TAXinfo (\"ZipCode\" COLLATE KAVTEXT)");
    }
    store_ = std::make_unique<kav::store::TableStore>();
    store_->open_table("KAV.DBZ", "KAVinfo", kLocationTable, kav::kLocationLayout);
    store_->open_table("TAX.DBZ", "TAXinfo", kTaxTable, kav::kTaxLayout);
  }

  // As the utility runs it: a pass broken off or failed keeps what it wrote.
  int pass(const RateTarget& target, std::string_view change) {
    return kav::rates::update_pass(*store_, target, kav::rates::split_change(change), "test",
                                   progress_, {.interrupted = kav::rates::Interrupted::Kept})
        .count;
  }

  // The counts a pass of n records reports: 1 to n, once each.
  static std::vector<int> counts_up_to(int n) {
    std::vector<int> counts(static_cast<std::size_t>(n));
    std::iota(counts.begin(), counts.end(), 1);
    return counts;
  }

  kav::test::TempDir dir_;
  std::filesystem::path old_directory_;
  std::unique_ptr<kav::store::TableStore> store_;
  RecordingProgress progress_;
};

// Checks that exactly the zip codes written got their new rate: an existing tax record changes
// only TaxNum, a zip code without one gets one new record with blank Notes, Hold1, Hold2, and
// every other record stays as it was.
void expect_written_exactly(const TaxRows& before, const TaxRows& after,
                            const std::map<std::string, std::string>& new_rate_by_zip) {
  std::set<std::string> zips_before;
  for (const auto& [id, row] : before) zips_before.insert(row.zip);
  std::map<std::string, int> inserted;
  for (const auto& [id, row] : after) {
    const auto written = new_rate_by_zip.find(row.zip);
    const auto old = before.find(id);
    if (old == before.end()) {
      ASSERT_NE(written, new_rate_by_zip.end()) << "record inserted for " << row.zip;
      EXPECT_EQ(zips_before.count(row.zip), 0u) << "second record for " << row.zip;
      EXPECT_EQ(row.tax_num, written->second) << row.zip;
      EXPECT_EQ(row.notes + row.hold1 + row.hold2, "") << row.zip;
      ++inserted[row.zip];
      continue;
    }
    const TaxRow& was = old->second;
    EXPECT_EQ(row.zip, was.zip);
    EXPECT_EQ(row.tax_num, written == new_rate_by_zip.end() ? was.tax_num : written->second)
        << row.zip << " was " << was.tax_num;
    EXPECT_EQ(row.notes, was.notes);
    EXPECT_EQ(row.hold1, was.hold1);
    EXPECT_EQ(row.hold2, was.hold2);
  }
  for (const auto& [zip, rate] : new_rate_by_zip) {
    if (!zips_before.contains(zip)) {
      EXPECT_EQ(inserted[zip], 1) << zip;
    }
  }
}

struct PassCase {
  std::string name;
  RateTarget target;
  std::string change;
  std::string condition;  // on the location table; ?1 the state, ?2 the place
  // The new rate text for each old one ("" for a zip code without a tax record); a zip code
  // whose old rate is not listed is not written.
  std::map<std::string, std::string> new_rate;
};

void PrintTo(const PassCase& c, std::ostream* os) {
  *os << c.name;
}

class PassKinds : public UpdatePassTest, public testing::WithParamInterface<PassCase> {
 protected:
  void expect_pass_writes_exactly_its_zip_codes();
};

void PassKinds::expect_pass_writes_exactly_its_zip_codes() {
  const PassCase& c = GetParam();
  std::vector<std::string> params{c.target.state};
  if (!c.target.place.empty()) params.push_back(c.target.place);
  const auto target_zips = zip_codes_where(c.condition, params);
  ASSERT_FALSE(target_zips.empty());
  const TaxRows before = read_tax_rows();
  std::map<std::string, std::string> old_rate;
  for (const auto& [id, row] : before) old_rate.emplace(row.zip, row.tax_num);

  std::map<std::string, std::string> expected;
  for (const std::string& zip : target_zips) {
    const auto old = old_rate.find(zip);
    const auto rule = c.new_rate.find(old == old_rate.end() ? "" : old->second);
    if (rule != c.new_rate.end()) expected[zip] = rule->second;
  }
  ASSERT_FALSE(expected.empty());

  const int count = pass(c.target, c.change);

  EXPECT_EQ(count, static_cast<int>(expected.size()));
  EXPECT_EQ(progress_.counts, counts_up_to(count));
  expect_written_exactly(before, read_tax_rows(), expected);
  EXPECT_EQ(integrity("TAX.DBZ"), "ok");
  EXPECT_EQ(integrity("KAV.DBZ"), "ok");
}

TEST_P(PassKinds, WritesExactlyTheTargetsZipCodes) {
  expect_pass_writes_exactly_its_zip_codes();
}

// The same passes on a tax table whose ZipCode index has the form of files made before the
// sort keys (its column under the collation), which the pass searches through the store.
class PassKindsOnAnIndexMadeBefore : public PassKinds {
 protected:
  void SetUp() override {
    PassKinds::SetUp();
    reopen_with_zip_index_made_before();
  }
};

TEST_P(PassKindsOnAnIndexMadeBefore, WritesExactlyTheTargetsZipCodes) {
  expect_pass_writes_exactly_its_zip_codes();
}

// The pass's way to the tax records follows the ZipCode index's form as the store read it at
// the open: found and written in one step on the sort keys, through the store's cursor on an
// index made before, and in one step again once the store has made the index anew.
TEST_F(UpdatePassTest, TheWayToTheTaxRecordsFollowsTheFormOfTheirIndex) {
  const auto in_one_step = [&] {
    return kav::rates::PassTaxRates(*store_, [](kav::TaxRecord&) {}).changes_in_one_step();
  };
  EXPECT_TRUE(in_one_step());
  EXPECT_FALSE(kav::rates::PassTaxRates(*store_).changes_in_one_step());
  reopen_with_zip_index_made_before();
  EXPECT_FALSE(in_one_step());
  store_->delete_index(kTaxTable, "ZipCode");
  store_->create_index(kTaxTable, "ZipCode", false, {"ZipCode"});
  EXPECT_TRUE(in_one_step());
}

const std::string kInState = "upper(State) = ?1";
const std::string kInCity = "upper(State) = ?1 AND upper(City) = ?2";
const std::string kInCounty = "upper(State) = ?1 AND upper(County) = ?2";

const std::vector<PassCase> kPassCases = {
    PassCase{"WholeStateIncrease",
             target(TargetKind::WholeState, "PA"),
             "+0.5",
             kInState,
             {{"7.2500", "7.7500"}, {"6.0000", "6.5000"}, {"", "0.5000"}}},
    PassCase{"CityDecreaseGoesNegative",
             target(TargetKind::CityInState, "NY", "NEW YORK"),
             "-.25",
             kInCity,
             {{"7.2500", "7.0000"}, {"6.0000", "5.7500"}, {"", "-0.2500"}}},
    PassCase{"CountyNewRate",
             target(TargetKind::CountyInState, "NY", "SUFFOLK"),
             "7.25",
             kInCounty,
             {{"7.2500", "7.2500"}, {"6.0000", "7.2500"}, {"", "7.2500"}}},
    PassCase{"CountyAtExistingRate",
             target(TargetKind::CountyAtRate, "NY", "SUFFOLK", 7.25f),
             "+1",
             kInCounty,
             {{"7.2500", "8.2500"}}},
    PassCase{"CountyAtRateZeroCreatesMissingRecords",
             target(TargetKind::CountyAtRate, "CA", "LOS ANGELES", 0.0f),
             "+0.5",
             kInCounty,
             {{"", "0.5000"}}},
    PassCase{"DoubleMinusRaises",
             target(TargetKind::WholeState, "RI"),
             "--1",
             kInState,
             {{"7.2500", "8.2500"}, {"6.0000", "7.0000"}, {"", "1.0000"}}},
    PassCase{"PlusAloneRewritesInStoredForm",
             target(TargetKind::WholeState, "DE"),
             "+",
             kInState,
             {{"7.2500", "7.2500"}, {"6.0000", "6.0000"}, {"", "0.0000"}}},
    PassCase{"EmptyChangeSetsZero",
             target(TargetKind::WholeState, "VT"),
             "",
             kInState,
             {{"7.2500", "0.0000"}, {"6.0000", "0.0000"}, {"", "0.0000"}}},
    PassCase{"SubtractionBelowZero",
             target(TargetKind::CountyInState, "TX", "HARRIS"),
             "-10",
             kInCounty,
             {{"7.2500", "-2.7500"}, {"6.0000", "-4.0000"}, {"", "-10.0000"}}},
    PassCase{"LongRateTextIsCut",
             target(TargetKind::CityInState, "CA", "SAN DIEGO"),
             "123456789",
             kInCity,
             {{"7.2500", "123456792."}, {"6.0000", "123456792."}, {"", "123456792."}}},
    PassCase{"CityNameCutToItsField",
             target(TargetKind::CityInState, "VA", "KING AND QUEEN COURT HOUS"),
             "+0.5",
             kInCity,
             {{"7.2500", "7.7500"}, {"6.0000", "6.5000"}, {"", "0.5000"}}}};

std::string case_name(const testing::TestParamInfo<PassCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Sample, PassKinds, testing::ValuesIn(kPassCases), case_name);
INSTANTIATE_TEST_SUITE_P(Sample, PassKindsOnAnIndexMadeBefore, testing::ValuesIn(kPassCases),
                         case_name);

TEST_F(UpdatePassTest, ZipCodeInTwoCountiesChangesOnce) {
  const auto repeated = SqlFile("KAV.DBZ").rows(
      "SELECT rtrim(ZipCode) FROM KAVinfo WHERE State = 'PA' GROUP BY ZipCode "
      "HAVING count(DISTINCT County) > 1");
  ASSERT_GT(repeated.size(), 10u);
  const TaxRows before = read_tax_rows();

  pass(target(TargetKind::WholeState, "PA"), "+0.5");

  std::map<std::string, std::string> rates;
  for (const auto& [id, row] : read_tax_rows()) rates[row.zip] = row.tax_num;
  std::map<std::string, std::string> old_rates;
  for (const auto& [id, row] : before) old_rates[row.zip] = row.tax_num;
  const std::map<std::string, std::string> once{
      {"7.2500", "7.7500"}, {"6.0000", "6.5000"}, {"", "0.5000"}};
  for (const auto& row : repeated) {
    const std::string& zip = row[0];
    EXPECT_EQ(rates[zip], once.at(old_rates[zip])) << zip;
  }
}

TEST_F(UpdatePassTest, MixedCaseNamesMatchUpperCaseReplies) {
  std::vector<kav::LocationRecord> extra = {
      kav::test::sample::location_from_line("99901|zz|1|mIxEd Town   |oDD county  "),
      kav::test::sample::location_from_line("99902|Zz|1|Mixed TOWN|Odd County"),
      kav::test::sample::location_from_line("99903|zZ|1|Other Town|Odd County"),
      kav::test::sample::location_from_line("99904|ZZ|1|Other Town|Even County"),
  };
  kav::test::sample::insert_all(*store_, kLocationTable, extra);
  struct Case {
    RateTarget target;
    std::set<std::string> zips;
  };
  const Case cases[] = {
      {target(TargetKind::CityInState, "ZZ", "MIXED TOWN"), {"99901", "99902"}},
      {target(TargetKind::CountyInState, "ZZ", "ODD COUNTY"), {"99901", "99902", "99903"}},
      {target(TargetKind::WholeState, "ZZ"), {"99901", "99902", "99903", "99904"}},
  };
  for (const Case& c : cases) {
    const TaxRows before = read_tax_rows();
    EXPECT_EQ(pass(c.target, "+1"), static_cast<int>(c.zips.size())) << c.target.place;
    std::set<std::string> changed;
    const TaxRows after = read_tax_rows();
    for (const auto& [id, row] : after) {
      const auto old = before.find(id);
      if (old == before.end() || old->second.tax_num != row.tax_num) changed.insert(row.zip);
    }
    EXPECT_EQ(changed, c.zips) << c.target.place;
  }
}

TEST_F(UpdatePassTest, NamesInUtf8MatchTheRecordsInCodePage850) {
  std::vector<kav::LocationRecord> extra = {
      kav::test::sample::location_from_line("99905|ZZ|1|A\xA5"
                                            "ASCO|DO\xA5"
                                            "A ANA"),
      kav::test::sample::location_from_line("99906|ZZ|1|ANASCO|DONA ANA"),
  };
  kav::test::sample::insert_all(*store_, kLocationTable, extra);
  struct Case {
    RateTarget target;
    std::set<std::string> zips;
  };
  const Case cases[] = {
      {target(TargetKind::CityInState, "ZZ", "AÑASCO"), {"99905"}},
      {target(TargetKind::CityInState, "ZZ", "Añasco"), {"99905"}},
      {target(TargetKind::CountyInState, "ZZ", "DOÑA ANA"), {"99905"}},
      {target(TargetKind::CountyInState, "ZZ", "DONA ANA"), {"99906"}},
  };
  for (const Case& c : cases) {
    const TaxRows before = read_tax_rows();
    EXPECT_EQ(pass(c.target, "+1"), static_cast<int>(c.zips.size())) << c.target.place;
    std::set<std::string> changed;
    for (const auto& [id, row] : read_tax_rows()) {
      const auto old = before.find(id);
      if (old == before.end() || old->second.tax_num != row.tax_num) changed.insert(row.zip);
    }
    EXPECT_EQ(changed, c.zips) << c.target.place;
  }
}

TEST_F(UpdatePassTest, TargetWithoutLocationsWritesNothing) {
  const RateTarget targets[] = {
      target(TargetKind::WholeState, "PAX"),
      target(TargetKind::WholeState, "QQ"),
      target(TargetKind::CityInState, "CA", "NOWHERE"),
      target(TargetKind::CityInState, "VA", "KING AND QUEEN COURT HOUSE"),
      target(TargetKind::CountyInState, "NY", "NOWHERE"),
      target(TargetKind::CountyInState, "NYC", "SUFFOLK"),
      target(TargetKind::CountyAtRate, "NY", "SUFFOLK", 99.0f),
  };
  const std::string tax_before = file_bytes("TAX.DBZ");
  const std::string location_before = file_bytes("KAV.DBZ");
  for (const RateTarget& t : targets) {
    EXPECT_EQ(pass(t, "+0.5"), 0) << t.state << " " << t.place;
  }
  EXPECT_TRUE(progress_.counts.empty());
  EXPECT_EQ(file_bytes("TAX.DBZ"), tax_before);
  EXPECT_EQ(file_bytes("KAV.DBZ"), location_before);
}

TEST_F(UpdatePassTest, OnlyTheFirstOfTwoTaxRecordsChanges) {
  const auto zips = zip_codes_where(kInState, {"RI"});
  std::string zip;
  for (const auto& z : zips) {
    if (z.back() == '2') zip = z;
  }
  ASSERT_FALSE(zip.empty());
  auto second = kav::blank_record<kav::TaxRecord>();
  kav::put_text(second.zip_code, zip);
  kav::put_text(second.tax_num, "1.0000");
  kav::put_text(second.notes, "second");
  store_->insert(kTaxTable, kav::record_bytes(second));

  pass(target(TargetKind::WholeState, "RI"), "+0.5");

  const auto rows = SqlFile("TAX.DBZ").rows(
      "SELECT rtrim(TaxNum), rtrim(Notes) FROM TAXinfo WHERE ZipCode = ?1 ORDER BY rowid", {zip});
  const std::vector<std::vector<std::string>> expected = {{"7.7500", "Notes of " + zip},
                                                          {"1.0000", "second"}};
  EXPECT_EQ(rows, expected);
}

TEST_F(UpdatePassTest, IndexNamedInOtherCaseIsMadeCurrentAgain) {
  store_->delete_index(kLocationTable, "State");
  store_->create_index(kLocationTable, "STATE", false, {"State", "City"});
  store_->set_current_index(kLocationTable, "STATE");
  ASSERT_EQ(store_->current_index_name(kLocationTable), "STATE");
  const auto zips = zip_codes_where(kInState, {"RI"});

  EXPECT_EQ(pass(target(TargetKind::WholeState, "RI"), "+0.5"), static_cast<int>(zips.size()));
  EXPECT_EQ(pass(target(TargetKind::WholeState, "RI"), "+0.5"), static_cast<int>(zips.size()));
}

TEST_F(UpdatePassTest, MissingTaxIndexStopsBeforeWriting) {
  store_->delete_index(kTaxTable, "ZipCode");
  const std::string tax_before = file_bytes("TAX.DBZ");
  try {
    pass(target(TargetKind::WholeState, "RI"), "+0.5");
    ADD_FAILURE() << "the pass went on without the ZipCode index";
  } catch (const kav::Failure& failure) {
    EXPECT_EQ(failure.message(), "Index not found");
  }
  store_->close();
  EXPECT_EQ(file_bytes("TAX.DBZ"), tax_before);
  EXPECT_EQ(progress_.counts, counts_up_to(1));
}

TEST_F(UpdatePassTest, MagnitudeOutOfRangeStopsBeforeWriting) {
  const std::string tax_before = file_bytes("TAX.DBZ");
  try {
    pass(target(TargetKind::WholeState, "RI"), "+1E39");
    ADD_FAILURE() << "no failure for a magnitude beyond single precision";
  } catch (const kav::Failure& failure) {
    EXPECT_EQ(failure.message(), "Overflow");
  }
  store_->close();
  EXPECT_EQ(file_bytes("TAX.DBZ"), tax_before);
  EXPECT_TRUE(progress_.counts.empty());
}

TEST_F(UpdatePassTest, BreakStopsBetweenRecords) {
  progress_.break_at = 1;
  const std::string tax_before = file_bytes("TAX.DBZ");
  EXPECT_THROW(pass(target(TargetKind::WholeState, "RI"), "+0.5"), kav::BreakRequest);
  EXPECT_EQ(progress_.safe_points, 1);
  EXPECT_TRUE(progress_.counts.empty());
  store_->close();
  EXPECT_EQ(file_bytes("TAX.DBZ"), tax_before);
}

// A break later in the pass stops it at that safe point: nothing is taken on after it, and the
// records written before it are whole and kept when the files are closed, as on any other stop.
TEST_F(UpdatePassTest, BreakLaterKeepsTheRecordsWrittenBeforeIt) {
  progress_.break_at = 10;
  const TaxRows before = read_tax_rows();
  EXPECT_THROW(pass(target(TargetKind::WholeState, "RI"), "+0.5"), kav::BreakRequest);
  EXPECT_EQ(progress_.safe_points, 10);
  EXPECT_EQ(progress_.counts, counts_up_to(9));
  store_->close();
  int changed = 0;
  for (const auto& [id, row] : read_tax_rows()) {
    const auto old = before.find(id);
    if (old == before.end() || old->second.tax_num != row.tax_num) ++changed;
  }
  EXPECT_EQ(changed, 9);
  EXPECT_EQ(integrity("TAX.DBZ"), "ok");
}

}  // namespace
