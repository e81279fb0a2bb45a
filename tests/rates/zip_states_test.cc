#include "rates/zip_states.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "rates/location_table.h"
#include "tests/harness/sample_locations.h"

namespace {

using kav::test::sample::location_from_line;

std::string prefix_text(const std::string& zip) {
  const auto states = kav::rates::prefix_states(zip);
  return states.empty() ? "-" : kav::rates::states_text(states);
}

struct PrefixCase {
  std::string zip;
  std::string states;
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << "[" << c.zip << "]";
}

class PrefixStates : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixStates, AreThePostalServices) {
  EXPECT_EQ(prefix_text(GetParam().zip), GetParam().states);
}

INSTANTIATE_TEST_SUITE_P(
    Zips, PrefixStates,
    testing::Values(PrefixCase{"00501", "NY"}, PrefixCase{"00601", "PR"}, PrefixCase{"06001", "CT"},
                    PrefixCase{"06390", "CT"}, PrefixCase{"09021", "AE"}, PrefixCase{"09921", "-"},
                    PrefixCase{"00012", "-"}, PrefixCase{"21300", "-"}, PrefixCase{"20001", "DC"},
                    PrefixCase{"20101", "VA"}, PrefixCase{"34001", "AA"}, PrefixCase{"45999", "OH"},
                    PrefixCase{"90210", "CA"}, PrefixCase{"96201", "AP"},
                    PrefixCase{"96799", "HI or AS"},
                    PrefixCase{"96910", "GU or MP or FM or MH or PW"}, PrefixCase{"99950", "AK"},
                    PrefixCase{"9a210", "-"}, PrefixCase{"90", "-"}));

// The location table's states come first; a zip code it lacks, or whose records leave the state
// empty, has its prefix's.
TEST(ZipStates, LocationTableFirstThenPrefix) {
  const kav::rates::LocationTable table({location_from_line("06390|NY||Fishers Island|Suffolk"),
                                         location_from_line("42223|KY||Fort Campbell|Christian"),
                                         location_from_line("42223|TN||Fort Campbell|Montgomery"),
                                         location_from_line("34001|||Fpo|")});
  const auto states_of = [&](const std::string& zip) {
    return kav::rates::states_text(kav::rates::zip_states(table.find(zip), zip));
  };
  EXPECT_EQ(states_of("06390"), "NY");
  EXPECT_EQ(states_of("42223"), "KY or TN");
  EXPECT_EQ(states_of("34001"), "AA");
  EXPECT_EQ(states_of("06003"), "CT");
  EXPECT_TRUE(kav::rates::zip_states(nullptr, "00012").empty());
  EXPECT_TRUE(kav::rates::has_state(kav::rates::zip_states(table.find("42223"), "42223"), "tn"));
  EXPECT_FALSE(kav::rates::has_state(kav::rates::zip_states(table.find("42223"), "42223"), "AL"));
}

// Every zip code of the sample has a prefix of some state, and its prefix's state is its own
// but for these zip codes, which lie across a state line from their prefix (or are listed so by
// the sample's source).
TEST(ZipStates, PrefixesAgreeWithTheSample) {
  const std::set<std::string> across = {
      "03804 ME", "06390 NY", "20041 VA", "20058 MD", "20069 VA", "20070 VA", "20206 VA",
      "20207 MD", "20233 MD", "20301 VA", "20310 VA", "20330 VA", "20350 VA", "20389 MD",
      "20395 MD", "20406 VA", "20588 MD", "20598 VA", "20599 MD", "42223 TN", "45275 KY",
      "45999 KY", "73960 TX", "83414 WY", "96910 AS", "96913 AS", "96915 AS", "96929 AS"};
  std::set<std::string> disagreeing;
  std::set<std::string> zips;
  for (const auto& record : kav::test::sample::read_sample_locations(SAMPLE_DATA_DIR)) {
    const std::string zip(kav::trim_right(kav::text_of(record.zip_code)));
    const std::string state(kav::trim_right(kav::text_of(record.state)));
    zips.insert(zip);
    const auto states = kav::rates::prefix_states(zip);
    ASSERT_FALSE(states.empty()) << zip;
    if (!kav::rates::has_state(states, state)) disagreeing.insert(zip + " " + state);
  }
  EXPECT_EQ(zips.size(), 39423u);
  EXPECT_EQ(disagreeing, across);
}

}  // namespace
