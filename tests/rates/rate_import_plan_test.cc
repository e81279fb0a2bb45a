#include "rates/rate_import_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/import_rows.h"
#include "tests/harness/sample_locations.h"

namespace {

using kav::rates::CurrentRates;
using kav::rates::ImportPlan;
using kav::rates::LocationTable;
using kav::test::sample::location_from_line;

// A few zip codes of two counties in California, two in Connecticut, one zip code in two
// states (out of order, as a location table may hold it), two in New York (one of them with a
// prefix of Connecticut's).
const LocationTable& locations() {
  static const LocationTable table({
      location_from_line("90210|CA||Beverly Hills|Los Angeles"),
      location_from_line("90211|CA||Beverly Hills|Los Angeles"),
      location_from_line("90212|CA||Beverly Hills|Los Angeles"),
      location_from_line("42223|KY||Fort Campbell|Christian"),
      location_from_line("90301|CA||Inglewood|Los Angeles"),
      location_from_line("90302|CA||Inglewood|Los Angeles"),
      location_from_line("06001|CT||Avon|Hartford"),
      location_from_line("06002|CT||Bloomfield|Hartford"),
      location_from_line("10001|NY||New York|New York"),
      location_from_line("06390|NY||Fishers Island|Suffolk"),
      location_from_line("42223|TN||Fort Campbell|Montgomery"),
  });
  return table;
}

const CurrentRates& current() {
  static const CurrentRates rates = {{"90210", "9.5000"}, {"90211", "9.5000"}, {"06001", "6.3500"},
                                     {"06002", "6.35"},   {"10001", "8.8750"}, {"42223", "7.0000"}};
  return rates;
}

ImportPlan plan_of(const std::string& text, const LocationTable& table = locations(),
                   const CurrentRates& rates = current()) {
  std::istringstream in(text);
  kav::rates::ImportFile file(in, std::nullopt);
  kav::rates::ImportPlanner planner(table);
  kav::rates::ImportRow row;
  kav::rates::RowError error;
  for (;;) {
    const auto next = file.next(row, error);
    if (next == kav::rates::ImportFile::Next::End) break;
    if (next == kav::rates::ImportFile::Next::Row)
      planner.add(row);
    else
      planner.refuse(error);
  }
  return planner.finish(rates);
}

// The plan in short: the counts, each list that is not empty, the writes.
std::vector<std::string> shown(const ImportPlan& plan) {
  const auto& s = plan.summary;
  std::vector<std::string> lines = {
      "read " + std::to_string(s.rows_read) + ", changed " + std::to_string(s.changed) +
      ", unchanged " + std::to_string(s.unchanged) + ", added " + std::to_string(s.added)};
  for (const auto& e : s.refused)
    lines.push_back("refused " + std::to_string(e.line) + ": " + e.reason);
  for (const auto& zip : s.not_in_locations) lines.push_back("not located " + zip);
  for (const auto& t : s.twice) {
    std::string rows;
    for (const auto& [line, rate] : t.rows)
      rows += " " + std::to_string(line) + ":" + kav::rates::units_text(rate);
    lines.push_back("twice " + t.zip + rows);
  }
  for (const auto& zip : s.above_limit) lines.push_back("above 20 " + zip);
  for (int line : s.matched_nothing) lines.push_back("nothing " + std::to_string(line));
  for (const auto& r : s.review_states)
    lines.push_back("review " + r.state + " " + std::to_string(r.changing) + "/" +
                    std::to_string(r.zips));
  for (const auto& m : s.review_moves)
    lines.push_back("review " + m.zip + " " + m.old_rate + ">" + m.new_rate);
  for (const auto& w : plan.writes)
    lines.push_back("write " + w.zip + " " + w.old_rate.value_or("none") + ">" + w.new_rate);
  return lines;
}

const std::string kVendor =
    "State,ZipCode,TaxRegionName,EstimatedCombinedRate,StateRate,EstimatedCountyRate,"
    "EstimatedCityRate,EstimatedSpecialRate,RiskLevel\n";
const std::string kWoo =
    "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,Shipping,"
    "Tax class\n";
const std::string kMagento =
    "Code,Country,State,Zip/Post Code,Rate,Zip/Post is Range,Range From,Range To\n";

struct PlanCase {
  std::string name;
  std::string text;
  std::vector<std::string> plan;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
  *os << c.name;
}

class ImportPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(ImportPlans, ExpandCheckAndWrite) {
  EXPECT_EQ(shown(plan_of(GetParam().text)), GetParam().plan);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportPlans,
    testing::Values(
        PlanCase{"changed, unchanged, added",
                 kVendor + "CA,90210,X,0.095,,,,,\nCA,90211,X,0.1025,,,,,\nCA,90212,X,0.095,,,,,\n",
                 {"read 3, changed 1, unchanged 1, added 1", "review CA 2/5",
                  "write 90211 9.5000>10.2500", "write 90212 none>9.5000"}},
        PlanCase{"a rate text of another form is the same rate",
                 kVendor + "CT,06002,X,0.0635,,,,,\n",
                 {"read 1, changed 0, unchanged 1, added 0"}},
        PlanCase{"not in the location table, in a prefix of the row's state",
                 kVendor + "CA,96199,X,0.095,,,,,\n",
                 {"read 1, changed 0, unchanged 0, added 1", "not located 96199",
                  "write 96199 none>9.5000"}},
        PlanCase{"not in the location table, in a prefix of another state",
                 kVendor + "CA,99999,X,0.095,,,,,\n",
                 {"read 1, changed 0, unchanged 0, added 0",
                  "refused 2: zip code 99999 lies in AK (its prefix 999), not in CA"}},
        PlanCase{"in neither the location table nor a prefix",
                 kVendor + "CA,00012,X,0.095,,,,,\nCA,21300,X,0.095,,,,,\n",
                 {"read 2, changed 0, unchanged 0, added 0",
                  "refused 2: zip code 00012 is in neither the location table nor any state's "
                  "zip-code prefixes",
                  "refused 3: zip code 21300 is in neither the location table nor any state's "
                  "zip-code prefixes"}},
        PlanCase{"leading zeros put back in the row's state",
                 kVendor + "CT,6001,X,0.0635,,,,,\nCT,6003,X,0.0635,,,,,\n",
                 {"read 2, changed 0, unchanged 1, added 1", "not located 06003",
                  "write 06003 none>6.3500"}},
        PlanCase{"leading zeros that would make a zip code of another state",
                 kVendor + "CA,9021,X,0.095,,,,,\nCA,12,X,0.095,,,,,\n",
                 {"read 2, changed 0, unchanged 0, added 0",
                  "refused 2: zip code 09021 (its leading zeros put back) lies in AE (its prefix "
                  "090), not in CA",
                  "refused 3: zip code 00012 (its leading zeros put back) is in neither the "
                  "location table nor any state's zip-code prefixes"}},
        PlanCase{"leading zeros by the location table rather than the prefix",
                 kVendor + "NY,6390,X,0.08875,,,,,\nCT,6390,X,0.0635,,,,,\n",
                 {"read 2, changed 0, unchanged 0, added 1",
                  "refused 3: zip code 06390 (its leading zeros put back) lies in NY (the "
                  "location table), not in CT",
                  "review NY 1/2", "write 06390 none>8.8750"}},
        PlanCase{"leading zeros in a row of every state",
                 kWoo + "US,,6001,,6.35,T,1,0,1,\nUS,,06002,,6.35,T,1,0,1,\n",
                 {"read 2, changed 0, unchanged 1, added 0",
                  "refused 2: zip code 06001 (its leading zeros put back) needs the row's state: "
                  "the row names none to check its zeros by"}},
        PlanCase{"a row of every state with a zip code of no state",
                 kWoo + "US,,00012,,6.35,T,1,0,1,\nUS,,96199,,9.5,T,1,0,1,\n",
                 {"read 2, changed 0, unchanged 0, added 1",
                  "refused 2: zip code 00012 is in neither the location table nor any state's "
                  "zip-code prefixes",
                  "not located 96199", "write 96199 none>9.5000"}},
        PlanCase{"one zip code of another state refuses the whole row",
                 kWoo + "US,CA,90210;90211;9021,,9.75,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 0, added 0",
                  "refused 2: zip code 09021 (its leading zeros put back) lies in AE (its prefix "
                  "090), not in CA"}},
        PlanCase{"a zip code of two states counts for the row's state",
                 kVendor + "TN,42223,X,0.075,,,,,\n",
                 {"read 1, changed 1, unchanged 0, added 0", "review TN 1/1",
                  "write 42223 7.0000>7.5000"}},
        PlanCase{"a zip code of two states in a row of every state",
                 kWoo + "US,,42223,,7.5,T,1,0,1,\n",
                 {"read 1, changed 1, unchanged 0, added 0", "review KY 1/1",
                  "write 42223 7.0000>7.5000"}},
        PlanCase{"a zip code of another state",
                 kVendor + "NY,90210,X,0.05,,,,,\n",
                 {"read 1, changed 0, unchanged 0, added 0",
                  "refused 2: zip code 90210 lies in CA (the location table), not in NY"}},
        PlanCase{"a zip code of two states",
                 kVendor + "TN,42223,X,0.07,,,,,\nAL,42223,X,0.04,,,,,\n",
                 {"read 2, changed 0, unchanged 1, added 0",
                  "refused 3: zip code 42223 lies in KY or TN (the location table), not in AL"}},
        PlanCase{"twice with two rates",
                 kVendor + "CA,90210,X,0.095,,,,,\nCA,90210,X,0.095,,,,,\nCA,90210,X,0.096,,,,,\n",
                 {"read 3, changed 0, unchanged 0, added 0", "twice 90210 2:9.5000 4:9.6000"}},
        PlanCase{
            "refused rows still count as read",
            kVendor + "CA,90210,X,abc,,,,,\n",
            {"read 1, changed 0, unchanged 0, added 0", "refused 2: rate \"abc\" is not a number"}},
        PlanCase{"priorities add up",
                 kWoo + "US,CA,,,7.25,State,1,0,1,\nUS,CA,90210;90211,,2.25,City,2,0,1,\n",
                 {"read 2, changed 0, unchanged 2, added 3", "review CA 3/5",
                  "write 90212 none>7.2500", "write 90301 none>7.2500", "write 90302 none>7.2500"}},
        PlanCase{"one priority twice with two rates",
                 kWoo + "US,CA,,,7.25,State,1,0,1,\nUS,CA,90210,,9.5,City,1,0,1,\n",
                 {"read 2, changed 1, unchanged 0, added 3", "twice 90210 2:7.2500 3:9.5000",
                  "review CA 4/5", "write 90211 9.5000>7.2500", "write 90212 none>7.2500",
                  "write 90301 none>7.2500", "write 90302 none>7.2500"}},
        PlanCase{"range",
                 kWoo + "US,CA,90200...90299,,9.5,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 2, added 1", "review CA 1/5",
                  "write 90212 none>9.5000"}},
        PlanCase{"range keeps to the row's state",
                 kWoo + "US,NY,00000...99999,,8.875,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 1, added 1", "review NY 1/2",
                  "write 06390 none>8.8750"}},
        PlanCase{"wildcard",
                 kWoo + "US,CA,903*,,10,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 0, added 2", "review CA 2/5",
                  "write 90301 none>10.0000", "write 90302 none>10.0000"}},
        PlanCase{"cities",
                 kWoo + "US,CA,,INGLEWOOD,10,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 0, added 2", "review CA 2/5",
                  "write 90301 none>10.0000", "write 90302 none>10.0000"}},
        PlanCase{"a zip code outside the row's cities",
                 kWoo + "US,CA,90210,Inglewood,10,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 0, added 0", "nothing 2"}},
        PlanCase{"every state",
                 kWoo + "US,,42223,,7,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 1, added 0"}},
        PlanCase{"priorities above 20 percent",
                 kWoo + "US,NY,10001,,15,State,1,0,1,\nUS,NY,10001,,6,City,2,0,1,\n",
                 {"read 2, changed 0, unchanged 0, added 0", "above 20 10001"}},
        PlanCase{"matching nothing",
                 kWoo + "US,CA,80000...80099,,9.5,T,1,0,1,\n",
                 {"read 1, changed 0, unchanged 0, added 0", "nothing 2"}},
        PlanCase{"a move of more than 3 points",
                 kWoo + "US,NY,10001,,11.8751,T,1,0,1,\n",
                 {"read 1, changed 1, unchanged 0, added 0", "review NY 1/2",
                  "review 10001 8.8750>11.8751", "write 10001 8.8750>11.8751"}},
        PlanCase{"a move of 3 points",
                 kWoo + "US,NY,10001,,5.875,T,1,0,1,\n",
                 {"read 1, changed 1, unchanged 0, added 0", "review NY 1/2",
                  "write 10001 8.8750>5.8750"}},
        PlanCase{"magento state",
                 kMagento + "US-CT-*-Rate 1,US,CT,*,6.35,,,\n",
                 {"read 1, changed 0, unchanged 2, added 0"}},
        PlanCase{"magento range",
                 kMagento + "R,US,CA,,9.5,1,90211,90301\n",
                 {"read 1, changed 0, unchanged 1, added 2", "review CA 2/5",
                  "write 90212 none>9.5000", "write 90301 none>9.5000"}}));

// Zip codes whose location records give no state, as military mail's lines with empty fields:
// 34001 has nothing but its zip code, 34002 a city; 34003 and 90210 stand in California.
const LocationTable& stateless_locations() {
  static const LocationTable table({
      location_from_line("34001||||"),
      location_from_line("34002|||FPO AA|"),
      location_from_line("34002||||"),
      location_from_line("34003|CA||Town|County"),
      location_from_line("90210|CA||Beverly Hills|Los Angeles"),
  });
  return table;
}

const CurrentRates& stateless_rates() {
  static const CurrentRates rates = {{"34001", "4.0000"}, {"34003", "4.0000"}};
  return rates;
}

class StatelessPlans : public testing::TestWithParam<PlanCase> {};

// Such a zip code takes the state of its prefix (340: AA, Armed Forces Americas): a row for any
// state or for AA takes it in, counted in AA's review; a row of another state is refused; a range
// or wildcard of another state leaves it out.
TEST_P(StatelessPlans, ImportOrRefuseWithoutACrash) {
  EXPECT_EQ(shown(plan_of(GetParam().text, stateless_locations(), stateless_rates())),
            GetParam().plan);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatelessPlans,
    testing::Values(PlanCase{"a row of any state",
                             "zip,state,city,county,rate\n34001,,,,5\n34002,,,,5\n",
                             {"read 2, changed 1, unchanged 0, added 1", "review AA 2/2",
                              "write 34001 4.0000>5.0000", "write 34002 none>5.0000"}},
                    PlanCase{"unchanged, still listed",
                             "zip,state,city,county,rate\n34001,,,,4\n",
                             {"read 1, changed 0, unchanged 1, added 0"}},
                    PlanCase{"a row naming a state",
                             kVendor + "AA,34001,X,0.05,,,,,\nCA,34002,X,0.05,,,,,\n",
                             {"read 2, changed 1, unchanged 0, added 0",
                              "refused 3: zip code 34002 lies in AA (its prefix 340), not in CA",
                              "review AA 1/2", "write 34001 4.0000>5.0000"}},
                    PlanCase{"a wildcard of a state",
                             kWoo + "US,CA,340*,,5,T,1,0,1,\n",
                             {"read 1, changed 1, unchanged 0, added 0", "review CA 1/2",
                              "write 34003 4.0000>5.0000"}},
                    PlanCase{"a wildcard of every state",
                             kWoo + "US,,340*,,5,T,1,0,1,\n",
                             {"read 1, changed 2, unchanged 0, added 1", "review AA 2/2",
                              "review CA 1/2", "write 34001 4.0000>5.0000",
                              "write 34002 none>5.0000", "write 34003 4.0000>5.0000"}},
                    PlanCase{"a city of every state",
                             kWoo + "US,,,FPO AA,5,T,1,0,1,\n",
                             {"read 1, changed 0, unchanged 0, added 1", "review AA 1/2",
                              "write 34002 none>5.0000"}},
                    PlanCase{"magento of every state",
                             kMagento + "R,US,*,34001,5,,,\n",
                             {"read 1, changed 1, unchanged 0, added 0", "review AA 1/2",
                              "write 34001 4.0000>5.0000"}}));

// State ZZ has 100 zip codes; more than 5 of them changing asks for a review.
TEST(ImportReview, AStateShareAboveFivePercent) {
  std::vector<kav::LocationRecord> records;
  CurrentRates rates;
  for (int i = 0; i < 100; ++i) {
    const std::string zip = std::to_string(70000 + i);
    records.push_back(location_from_line(zip + "|ZZ||Town|County"));
    rates[zip] = "5.0000";
  }
  const LocationTable table(records);
  std::string five = kVendor, six = kVendor;
  for (int i = 0; i < 6; ++i) {
    const std::string line = "ZZ," + std::to_string(70000 + i) + ",X,0.051,,,,,\n";
    if (i < 5) five += line;
    six += line;
  }
  EXPECT_FALSE(plan_of(five, table, rates).summary.needs_review());
  const auto six_plan = plan_of(six, table, rates);
  ASSERT_EQ(six_plan.summary.review_states.size(), 1u);
  EXPECT_EQ(six_plan.summary.review_states[0].changing, 6);
  EXPECT_EQ(six_plan.summary.review_states[0].zips, 100);
  // Zip codes the location table lacks are no part of a state's share.
  const std::string located_five_and_others =
      five + "ZZ,79998,X,0.051,,,,,\nZZ,79999,X,0.051,,,,,\n";
  EXPECT_FALSE(plan_of(located_five_and_others, table, rates).summary.needs_review());
}

// Zip codes the file names and the import drops hold it for a review, as a share or a move does.
TEST(ImportReview, ZipCodesLeftOut) {
  const auto twice = plan_of(kVendor + "CT,06001,X,0.0635,,,,,\nCT,06001,X,0.064,,,,,\n");
  ASSERT_EQ(twice.summary.twice.size(), 1u);
  EXPECT_TRUE(twice.summary.needs_review());
  const auto above = plan_of(kWoo + "US,NY,10001,,15,State,1,0,1,\nUS,NY,10001,,6,City,2,0,1,\n");
  ASSERT_EQ(above.summary.above_limit.size(), 1u);
  EXPECT_TRUE(above.summary.needs_review());
  EXPECT_FALSE(
      plan_of(kVendor + "CT,06001,X,0.0635,,,,,\nCT,06001,X,0.0635,,,,,\n").summary.needs_review());
}

// A zip code whose location records leave the state empty (as military post offices' do) takes
// its state from its prefix.
TEST(ImportStates, AnEmptyStateIsThePrefixs) {
  const LocationTable table(
      {location_from_line("34001|||Fpo|"), location_from_line("34002|||Fpo|")});
  const CurrentRates none;
  EXPECT_EQ(
      shown(plan_of(kVendor + "AA,34001,X,0.01,,,,,\nFL,34002,X,0.06,,,,,\n", table, none)),
      (std::vector<std::string>{"read 2, changed 0, unchanged 0, added 1",
                                "refused 3: zip code 34002 lies in AA (its prefix 340), not in FL",
                                "review AA 1/2", "write 34001 none>1.0000"}));
  EXPECT_EQ(shown(plan_of(kWoo + "US,AA,340*,,1,T,1,0,1,\n", table, none)),
            (std::vector<std::string>{"read 1, changed 0, unchanged 0, added 2", "review AA 2/2",
                                      "write 34001 none>1.0000", "write 34002 none>1.0000"}));
}

}  // namespace
