// The records of the states' rate and boundary files read into their values or refused with
// why, and a zip code's stacks giving its rate under each policy.
#include "rates/sst_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rates/zip_stacks.h"

namespace {

using kav::rates::BoundaryRecord;
using kav::rates::JurisdictionRate;
using kav::rates::kOpenEnd;
using kav::rates::Zip5Policy;

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (const char c : line) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

TEST(SstRecords, RateRecordsReadTheirQuirks) {
  struct Case {
    const char* line;
    int type;
    std::int64_t code;
    kav::rates::RateUnits general;
    kav::rates::FileDay ends;
  };
  const Case cases[] = {
      {"39,45,39,0.05750,0.05750,0,0,20000101,99991231", 45, 39, 57500, kOpenEnd},
      {"39,00,089,0.01,0.01,,,20000101,29991231", 0, 89, 10000, kOpenEnd},
      {"39,0,00089,0.01,0.01,,,20000101,20261231", 0, 89, 10000, 20261231},
      {"39,1,18000,0.2,0.2,0,0,20000101,20000101", 1, 18000, 200000, 20000101},
      {" 39 , 79 , 7 , 0.000001 ,0,0,0,20000101,99991231", 79, 7, 1, kOpenEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    JurisdictionRate rate;
    EXPECT_EQ(kav::rates::read_rate_record(fields(c.line), rate), std::nullopt);
    EXPECT_EQ(rate.state, 39);
    EXPECT_EQ(rate.type, c.type);
    EXPECT_EQ(rate.code, c.code);
    EXPECT_EQ(rate.general, c.general);
    EXPECT_EQ(rate.ends, c.ends);
  }
}

TEST(SstRecords, RateRecordsAreRefusedSayingWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"39,45,39,0.05750,0.05750,0,0,20000101", "a rate record has 9 fields, this one 8"},
      {"98,45,98,0.05,0.05,0,0,20000101,99991231", "state code \"98\" names no state"},
      {"39,04,1,0.05,0.05,0,0,20000101,99991231", "jurisdiction type \"04\""},
      {"39,00,-1,0.05,0.05,0,0,20000101,99991231", "jurisdiction code \"-1\" is not a number"},
      {"39,00,1,0.20001,0.05,0,0,20000101,99991231", "lies outside 0 to 20 percent"},
      {"39,00,1,-0.01,0.05,0,0,20000101,99991231", "lies outside 0 to 20 percent"},
      {"39,00,1,5%,0.05,0,0,20000101,99991231", "general rate \"5%\" is not a rate"},
      {"39,00,1,,0.05,0,0,20000101,99991231", "general rate \"\" is not a rate"},
      {"39,00,1,0.05,0.05,0,0,20270230,99991231", "begin date \"20270230\""},
      {"39,00,1,0.05,0.05,0,0,2027-01-01,99991231", "begin date \"2027-01-01\""},
      {"39,00,1,0.05,0.05,0,0,20270101,20261231", "lies before the begin date"},
  };
  for (const auto& [line, reason] : cases) {
    SCOPED_TRACE(line);
    JurisdictionRate rate;
    const auto refusal = kav::rates::read_rate_record(fields(line), rate);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find(reason), std::string::npos) << *refusal;
  }
}

// A boundary record of the layout's 29 fields, with the fields given by position.
std::vector<std::string> boundary(std::vector<std::pair<std::size_t, std::string>> set,
                                  std::size_t size = 29) {
  std::vector<std::string> out(size);
  out[0] = "Z";
  out[1] = "20000101";
  out[2] = "99991231";
  out[17] = "43215";
  out[19] = "43215";
  out[22] = "39";
  out[23] = "01";
  for (auto& [at, text] : set) out[at] = std::move(text);
  return out;
}

TEST(SstRecords, BoundaryRecordsReadTheirRangesAndDistricts) {
  BoundaryRecord b;
  ASSERT_EQ(kav::rates::read_boundary_record(boundary({{0, "z"}, {24, "000"}, {25, ""}}), b),
            std::nullopt);
  EXPECT_EQ(b.kind, 'Z');
  EXPECT_EQ(b.low, "432150000");
  EXPECT_EQ(b.high, "432159999");
  EXPECT_EQ(b.county, 0);
  EXPECT_EQ(b.place, 0);
  EXPECT_TRUE(b.state_tax);

  ASSERT_EQ(kav::rates::read_boundary_record(
                boundary({{0, "4"}, {18, "0001"}, {20, "0100"}, {23, "00"}, {24, "00049"}}), b),
            std::nullopt);
  EXPECT_EQ(b.low, "432150001");
  EXPECT_EQ(b.high, "432150100");
  EXPECT_FALSE(b.state_tax);
  EXPECT_EQ(b.county, 49);

  // The twenty places for districts, the tenth empty, and empty fields after them.
  std::vector<std::string> twenty = boundary({});
  for (int i = 1; i <= 20; ++i) {
    if (i == 10) {
      twenty.insert(twenty.end(), {"", "", ""});
      continue;
    }
    for (const std::string& field : {std::string("00"), std::to_string(i), std::string("26")})
      twenty.push_back(field);
  }
  twenty.insert(twenty.end(), {"", ""});
  ASSERT_EQ(kav::rates::read_boundary_record(twenty, b), std::nullopt);
  ASSERT_EQ(b.specials.size(), 19u);
  EXPECT_EQ(b.specials.back().code, 20);
  EXPECT_EQ(b.specials.back().type, 26);
}

TEST(SstRecords, BoundaryRecordsAreRefusedSayingWhy) {
  std::vector<std::string> twenty_one = boundary({});
  for (int i = 1; i <= 21; ++i) twenty_one.insert(twenty_one.end(), {"00", "7", "26"});
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {boundary({}, 28), "at least 29 fields, this one 28"},
      {boundary({{0, "B"}}), "record type \"B\" is not Z, 4 or A"},
      {boundary({{17, "4321"}}), "a Z record needs 5-digit zip codes"},
      {boundary({{0, "4"}, {18, "1"}, {20, "0100"}}), "a 4 record needs zip codes"},
      {boundary({{19, "43214"}}), "its range ends before it begins"},
      {boundary({{22, "3"}}), "state code \"3\" names no state"},
      {boundary({{24, "FRANKLIN"}}), "county code \"FRANKLIN\" is not a number"},
      {boundary({{2, "20001231"}, {1, "20010101"}}), "lies before the begin date"},
      {twenty_one, "it names 21 special districts, more than 20"},
      {[] {
         auto b = boundary({});
         b.insert(b.end(), {"00", "", "26"});
         return b;
       }(),
       "special district 1 needs a code and an authority type"},
  };
  for (const auto& [record, reason] : cases) {
    SCOPED_TRACE(reason);
    BoundaryRecord b;
    const auto refusal = kav::rates::read_boundary_record(record, b);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find(reason), std::string::npos) << *refusal;
  }
}

BoundaryRecord range(const std::string& low, const std::string& high) {
  BoundaryRecord b;
  b.kind = low.substr(5) == "0000" && high.substr(5) == "9999" ? 'Z' : '4';
  b.low = low;
  b.high = high;
  b.state = 39;
  return b;
}

TEST(ZipStacks, ThePoliciesPickTheLowestOrTheRateOfMostCodes) {
  const kav::rates::LocationTable locations(std::vector<kav::LocationRecord>{});
  struct Case {
    const char* name;
    std::vector<std::pair<BoundaryRecord, kav::rates::RateUnits>> boundaries;
    kav::rates::RateUnits lowest;
    kav::rates::RateUnits dominant;
  };
  const Case cases[] = {
      {"a record and a small lower range",
       {{range("432150000", "432159999"), 75000}, {range("432150001", "432152000"), 72500}},
       72500,
       75000},
      {"a record and a large lower range",
       {{range("432150000", "432159999"), 75000}, {range("432150000", "432156000"), 72500}},
       72500,
       72500},
      {"ranges only, the larger wins",
       {{range("432150000", "432150099"), 60000}, {range("432150100", "432150999"), 70000}},
       60000,
       70000},
      {"two ranges of one rate count together",
       {{range("432150000", "432153999"), 70000},
        {range("432154000", "432154999"), 60000},
        {range("432155000", "432155999"), 80000},
        {range("432156000", "432159999"), 80000}},
       60000,
       80000},
      {"a tie takes the lower",
       {{range("432150000", "432154999"), 70000}, {range("432155000", "432159999"), 65000}},
       65000,
       65000},
      {"a range from the zip code before counts its part in this one",
       {{range("432140000", "432159999"), 70000}},
       70000,
       70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [policy, expected] :
         {std::pair{Zip5Policy::Lowest, c.lowest}, std::pair{Zip5Policy::Dominant, c.dominant}}) {
      kav::rates::ZipStacks stacks(locations);
      for (const auto& [boundary, rate] : c.boundaries) stacks.add(boundary, rate, 1);
      const auto rates = stacks.rates(policy);
      ASSERT_FALSE(rates.empty());
      EXPECT_EQ(rates.back().zip, "43215");
      EXPECT_EQ(rates.back().rate, expected) << kav::rates::policy_name(policy);
    }
  }
}

}  // namespace
