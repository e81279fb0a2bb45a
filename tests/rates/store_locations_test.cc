#include "rates/store_locations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/records.h"
#include "rates/rate_tables.h"
#include "rates/zip_patterns.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::rates::LocationTable;
using kav::rates::LocationZip;
using kav::rates::StoreLocations;
using kav::test::sample::location_from_line;

// A zip code in two states, one whose records stand apart, one whose letters differ only in
// case from another's, one whose records name no state (its prefix's count), and a zip code of
// more than five characters.
const std::vector<kav::LocationRecord>& records() {
  static const std::vector<kav::LocationRecord> table = {
      location_from_line("06390|NY||Fishers Island|Suffolk"),
      location_from_line("06390|CT||Fishers Island|New London"),
      location_from_line("10001|NY||New York|New York"),
      location_from_line("90210|CA||Beverly Hills|Los Angeles"),
      location_from_line("10001|ny||NEW YORK|New York"),
      location_from_line("10001|NJ||Hoboken|Hudson"),
      location_from_line("K1A0B|ON||Ottawa|Carleton"),
      location_from_line("k1a0b|QC||Gatineau|Outaouais"),
      location_from_line("07001|||Avenel|Middlesex"),
      location_from_line("902101|CA||Beverly Hills|Los Angeles"),
  };
  return table;
}

class StoreLocationsTest : public ::testing::Test {
 protected:
  StoreLocationsTest() {
    store_.open_table(dir_.file("KAV.DBZ"), "KAVinfo", kav::rates::kLocationTable,
                      kav::kLocationLayout);
    kav::test::sample::insert_all(store_, kav::rates::kLocationTable, records());
    kav::test::sample::create_indexes(store_, kav::rates::kLocationTable, kav::TableKind::Location);
  }

  kav::test::TempDir dir_;
  kav::store::TableStore store_;
  const LocationTable whole_{records()};
};

void expect_same(const LocationZip* searched, const LocationZip* held, const std::string& zip) {
  ASSERT_EQ(searched == nullptr, held == nullptr) << zip;
  if (!held) return;
  EXPECT_EQ(searched->zip, held->zip);
  EXPECT_EQ(searched->states, held->states) << zip;
  EXPECT_EQ(searched->cities, held->cities) << zip;
  EXPECT_EQ(searched->county, held->county) << zip;
}

TEST_F(StoreLocationsTest, FindsEachZipCodeAsTheTableHeldWholeDoes) {
  const StoreLocations searched(store_);
  for (const std::string zip :
       {"06390", "10001", "90210", "K1A0B", "k1a0b", "07001", "902101", "99999", "1000"})
    expect_same(searched.find(zip), whole_.find(zip), zip);
  // Asked again after another, the first answer is still the same.
  expect_same(searched.find("10001"), whole_.find("10001"), "10001");
}

TEST_F(StoreLocationsTest, CountsEachStatesZipCodesAsTheTableHeldWholeDoes) {
  const StoreLocations searched(store_);
  for (const std::string state : {"NY", "ny", "CT", "NJ", "CA", "ON", "QC", "TX"})
    EXPECT_EQ(searched.zips_in_state(state), whole_.zips_in_state(state)) << state;
  EXPECT_EQ(searched.zips_in_state("NY"), 2);  // 06390 and 10001
  EXPECT_EQ(searched.zips_in_state("CA"), 2);  // 90210 and 902101
  EXPECT_EQ(searched.zips_in_state("NJ"), 2);  // 10001, and 07001 by its prefix
}

// Only a record of the state says yes; a zip code whose records name none, one whose bytes
// differ in case, and a text longer than the field say nothing.
TEST_F(StoreLocationsTest, SurelyInStateOnlyByARecordOfTheState) {
  const StoreLocations searched(store_);
  const struct {
    std::string zip;
    std::string state;
    bool sure;
  } cases[] = {
      {"06390", "NY", true},  {"06390", "ct", true},  {"06390", "NJ", false},
      {"10001", "NY", true},  {"K1A0B", "QC", false}, {"k1a0b", "QC", true},
      {"07001", "NJ", false}, {"99999", "NY", false}, {"10001", "NYC", false},
      {"902101", "CA", true}, {"90210", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(searched.surely_in_state(c.zip, c.state), c.sure) << c.zip << " " << c.state;
  // The table held whole never says yes: its find() is as quick.
  EXPECT_FALSE(whole_.surely_in_state("06390", "NY"));
}

TEST_F(StoreLocationsTest, RangesAndEveryZipCodeComeFromTheWholeTable) {
  const StoreLocations searched(store_);
  const auto all = searched.all();
  ASSERT_EQ(all.size(), whole_.all().size());
  for (std::size_t i = 0; i < all.size(); ++i)
    expect_same(&all[i], &whole_.all()[i], whole_.all()[i].zip);
  kav::rates::ZipPattern range;
  range.low = "06000";
  range.high = "10999";
  const auto matched = searched.matching(range);
  ASSERT_EQ(matched.size(), whole_.matching(range).size());
  EXPECT_EQ(matched.size(), 3u);  // 06390, 07001, 10001
}

}  // namespace
