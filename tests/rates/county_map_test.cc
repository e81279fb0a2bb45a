// The county map made of a survey and county shapes: the shapes decoded from a topology, each
// location record's county found by its Area's FIPS code or else by its name, the bins, the
// SVG with every text escaped, and its PNG.
#include "rates/county_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/number_value.h"
#include "rates/map_png.h"
#include "rates/map_svg.h"
#include "rates/us_atlas.h"
#include "tests/harness/sample_locations.h"

namespace {

using kav::rates::Atlas;
using kav::rates::CountyMap;
using kav::rates::MapCounty;
using kav::rates::RateSurvey;
using ::testing::HasSubstr;
using ::testing::Not;

// Four squares in a row, 10 units a side: arc 0 draws the first whole; the second runs along
// arc 1 and back along arc 2 (~2), its left side; arcs are quantized steps, scale 0.5 and moved
// by 100.
std::string topology(const std::string& fourth_name = "Doña Ana") {
  return R"({"type":"Topology","transform":{"scale":[0.5,0.5],"translate":[100,100]},
    "arcs":[[[0,0],[20,0],[0,20],[-20,0],[0,-20]],
            [[20,0],[20,0],[0,20],[-20,0]],
            [[20,0],[0,20]],
            [[40,0],[20,0],[0,20],[-20,0],[0,-20]],
            [[60,0],[20,0],[0,20],[-20,0],[0,-20]]],
    "objects":{
      "counties":{"type":"GeometryCollection","geometries":[
        {"type":"Polygon","arcs":[[0]],"id":"35001","properties":{"name":"Bernalillo"}},
        {"type":"Polygon","arcs":[[1,-3]],"id":"35003","properties":{"name":"Catron"}},
        {"type":"MultiPolygon","arcs":[[[3]]],"id":"35005","properties":{"name":"Chaves"}},
        {"type":"Polygon","arcs":[[4]],"id":"35013","properties":{"name":")" +
         fourth_name + R"("}}]},
      "states":{"type":"GeometryCollection","geometries":[
        {"type":"Polygon","arcs":[[0]],"id":"35","properties":{"name":"New Mexico"}}]}}})";
}

kav::LocationRecord location(const std::string& line) {
  return kav::test::sample::location_from_line(kav::utf8_to_cp850(line));
}

const MapCounty& county(const CountyMap& map, const std::string& id) {
  const auto at = std::find_if(map.counties.begin(), map.counties.end(),
                               [&](const MapCounty& c) { return c.shape->id == id; });
  if (at == map.counties.end()) throw kav::Failure("no county " + id);
  return *at;
}

TEST(UsAtlas, ArcsAreDecodedStepByStepAndRunBackwardsForANegativeIndex) {
  const Atlas atlas = kav::rates::parse_atlas(topology(), "test");
  ASSERT_EQ(atlas.counties.size(), 4u);
  ASSERT_EQ(atlas.states.size(), 1u);
  const auto points = [](const kav::rates::Shape& shape) {
    std::vector<std::pair<double, double>> all;
    for (const auto& ring : shape.rings)
      for (const auto& p : ring) all.emplace_back(p.x, p.y);
    return all;
  };
  using Points = std::vector<std::pair<double, double>>;
  EXPECT_EQ(points(atlas.counties[0]),
            (Points{{100, 100}, {110, 100}, {110, 110}, {100, 110}, {100, 100}}));
  // Arc 1 from its start, then arc 2 backwards without the point both have.
  EXPECT_EQ(points(atlas.counties[1]),
            (Points{{110, 100}, {120, 100}, {120, 110}, {110, 110}, {110, 100}}));
  EXPECT_EQ(atlas.counties[3].name, "Doña Ana");
  EXPECT_EQ(atlas.states[0].id, "35");
}

TEST(UsAtlas, AFileThatIsNoTopologyOfPolygonsIsRefusedByName) {
  const std::string cases[] = {
      "not json",
      R"({"type":"FeatureCollection"})",
      R"({"type":"Topology","arcs":[],"objects":{}})",
      R"({"type":"Topology","arcs":[[[0,0],[1,1]]],"objects":{"counties":{"type":"GeometryCollection",
         "geometries":[{"type":"Polygon","arcs":[[5]],"id":"01001"}]},"states":{"type":"GeometryCollection","geometries":[]}}})",
      R"({"type":"Topology","arcs":[],"objects":{"counties":{"type":"GeometryCollection",
         "geometries":[{"type":"Point","coordinates":[0,0],"id":"01001"}]},"states":{"type":"GeometryCollection","geometries":[]}}})",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    try {
      kav::rates::parse_atlas(text, "shapes.json");
      ADD_FAILURE() << "read";
    } catch (const kav::Failure& failure) {
      EXPECT_THAT(failure.message(), HasSubstr("shapes.json cannot be read as county shapes"));
    }
  }
}

// Bernalillo by its code, Catron by its name only (no code, then a code of another state),
// Doña Ana by its name in another case, Chaves without a rate; Atlantis and a code of no shape
// under a name of none match nothing.
RateSurvey survey() {
  RateSurvey survey;
  survey.today = std::chrono::year(2027) / 1 / 4;
  survey.locations = {
      location("87101|NM|35001|Albuquerque|Bernalillo"),
      location("87102|NM|35001|Albuquerque|Bernalillo"),
      location("87102|NM|35003|Albuquerque|Catron"),
      location("87103|NM|35001|Albuquerque|Bernalillo"),
      location("87820||x||"),
      location("87821|NM||Reserve|catron"),
      location("87822|NM|48201|Reserve|CATRON"),
      location("88001|NM|99999|Las Cruces|DOÑA ANA"),
      location("88201|NM|35005|Roswell|Chaves"),
      location("88301|NM|35077|Nowhere|Atlantis"),
      location("88302|NM|35077|Nowhere|Atlantis"),
      location("75001|TX|48113|Addison|Dallas"),
  };
  survey.rates = {{"87101", "7.5000"}, {"87102", "7.0000"}, {"87103", "8.0000"},
                  {"87821", "6.0000"}, {"87822", "6.5000"}, {"88001", "8.3750"},
                  {"75001", "8.2500"}};
  return survey;
}

TEST(CountyMap, CountiesAreFoundByTheirCodeElseByTheirNameInTheTextOrder) {
  const Atlas atlas = kav::rates::parse_atlas(topology(), "test");
  const CountyMap map = kav::rates::county_map(atlas, survey(), std::string("nm"));
  ASSERT_EQ(map.counties.size(), 4u);
  ASSERT_EQ(map.states.size(), 1u);

  const auto& bernalillo = county(map, "35001");
  ASSERT_TRUE(bernalillo.row);
  EXPECT_EQ(bernalillo.row->rates.zips, 3);
  EXPECT_EQ(bernalillo.row->rates.shared, 1);  // 87102 is in Catron too
  EXPECT_EQ(bernalillo.row->rates.lowest, "7.0000");
  EXPECT_EQ(bernalillo.row->rates.median, "7.5000");
  EXPECT_EQ(bernalillo.row->rates.highest, "8.0000");

  const auto& catron = county(map, "35003");
  ASSERT_TRUE(catron.row);
  EXPECT_EQ(catron.row->rates.zips, 3);
  // An even count's median is the lower middle rate.
  EXPECT_EQ(catron.row->rates.median, "6.5000");

  const auto& dona_ana = county(map, "35013");
  ASSERT_TRUE(dona_ana.row);
  EXPECT_EQ(dona_ana.row->rates.median, "8.3750");

  const auto& chaves = county(map, "35005");
  ASSERT_TRUE(chaves.row);
  EXPECT_EQ(chaves.row->rates.without_rate, 1);
  EXPECT_FALSE(chaves.bin);

  // Catron's names and Doña Ana's: each county of the file once.
  EXPECT_EQ(map.found_by_name, 2);
  ASSERT_EQ(map.unmatched.size(), 1u);
  EXPECT_EQ(map.unmatched[0].place, "Atlantis");
}

TEST(CountyMap, AStateTheShapesDoNotHaveHasNoCounties) {
  const Atlas atlas = kav::rates::parse_atlas(topology(), "test");
  EXPECT_TRUE(kav::rates::county_map(atlas, survey(), std::string("PR")).counties.empty());
  EXPECT_TRUE(kav::rates::county_map(atlas, survey(), std::string("QQ")).counties.empty());
  // Every state: Dallas, TX (48113) and the record without a state match no shape either.
  const CountyMap all = kav::rates::county_map(atlas, survey(), std::nullopt);
  EXPECT_EQ(all.counties.size(), 4u);
  EXPECT_EQ(all.unmatched.size(), 3u);
}

TEST(CountyMap, EveryMedianLiesInItsBinAndTheBinsAreFew) {
  const Atlas atlas = kav::rates::parse_atlas(topology(), "test");
  for (const auto& rates : std::vector<std::vector<std::string>>{
           {"7.0000", "7.0000", "7.0000", "7.0000"},
           {"4.0000", "6.2500", "9.5000", "11.1250"},
       }) {
    RateSurvey one;
    const char* codes[] = {"35001", "35003", "35005", "35013"};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string zip = "8800" + std::to_string(i);
      one.locations.push_back(location(zip + "|NM|" + codes[i] + "|A|B"));
      one.rates[zip] = rates[i];
    }
    const CountyMap map = kav::rates::county_map(atlas, one, std::string("NM"));
    EXPECT_LE(map.bins.size(), 6u);
    for (const MapCounty& c : map.counties) {
      ASSERT_TRUE(c.bin);
      const double median = kav::numeric_value(*c.row->rates.median);
      EXPECT_LE(map.bins[*c.bin].low, median);
      EXPECT_GE(map.bins[*c.bin].high, median);
    }
  }
}

TEST(MapSvg, CountiesWithoutARateAreMarkedApartAndEveryTextIsEscaped) {
  const Atlas atlas =
      kav::rates::parse_atlas(topology(R"(<script>O'Brien & \"Co\"</script>)"), "t");
  const CountyMap map = kav::rates::county_map(atlas, survey(), std::string("NM"));
  const std::string svg = kav::rates::map_svg(map, 400);
  EXPECT_THAT(svg, HasSubstr("width=\"400\""));
  EXPECT_THAT(svg, Not(HasSubstr("<script>")));
  EXPECT_THAT(svg, HasSubstr("&lt;script&gt;O&#39;Brien &amp; &quot;Co&quot;&lt;/script&gt;"));
  EXPECT_THAT(svg, HasSubstr("<path class=\"norate\" id=\"c35005\" fill=\"url(#norate)\""));
  EXPECT_THAT(svg, HasSubstr("Chaves, NM (35005): no rate; 1 zip code, 1 without a rate"));
  EXPECT_THAT(svg, HasSubstr("Catron, NM (35003): median 6.5000, range 6.0000 to 7.0000; "
                             "3 zip codes, 1 shared with another county"));
  // Doña Ana's records find no shape under the other name: with Atlantis, two counties.
  EXPECT_THAT(svg, HasSubstr(">2 counties of the file<"));
  EXPECT_THAT(svg, HasSubstr("New Mexico, as held on 2027-01-04"));
}

TEST(MapPng, TheSamePictureEachTimeFontsAndAllLetGoBetween) {
  const Atlas atlas = kav::rates::parse_atlas(topology(), "test");
  const std::string svg =
      kav::rates::map_svg(kav::rates::county_map(atlas, survey(), std::string("NM")), 200);
  const std::string first = kav::rates::png_of_svg(svg);
  ASSERT_GT(first.size(), 8u);
  EXPECT_EQ(first.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(kav::rates::png_of_svg(svg), first);
}

TEST(MapPng, ADocumentThatIsNoSvgIsAFailure) {
  EXPECT_THROW(kav::rates::png_of_svg("<html>"), kav::Failure);
  EXPECT_THROW(kav::rates::png_of_svg(""), kav::Failure);
}

}  // namespace
