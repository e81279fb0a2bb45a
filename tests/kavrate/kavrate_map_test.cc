// kavrate map run as the program: the maps of a state and of every state over the sample's
// databases, rendered to PNG and compared with reference pictures; what --on shows of a
// scheduled change; and over a small location file, a county without a rate, a county found by
// its name only and one that matches no shape.
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::TempDir;
using nlohmann::json;
using ::testing::HasSubstr;

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Picture = std::unique_ptr<cairo_surface_t, SurfaceFree>;

Picture read_png(const std::string& path) {
  Picture picture(cairo_image_surface_create_from_png(path.c_str()));
  EXPECT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS) << path;
  cairo_surface_flush(picture.get());
  return picture;
}

// How far two pictures of one size are apart: the mean difference of a channel (0 to 255) and
// the share of pixels where some channel differs by more than a quarter.
struct Difference {
  double mean = 255;
  double far_share = 1;
};

Difference difference(const Picture& a, const Picture& b) {
  const int width = cairo_image_surface_get_width(a.get());
  const int height = cairo_image_surface_get_height(a.get());
  if (width != cairo_image_surface_get_width(b.get()) ||
      height != cairo_image_surface_get_height(b.get()) || width == 0 || height == 0)
    return {};
  const auto rows_of = [](const Picture& p) { return cairo_image_surface_get_data(p.get()); };
  const int stride_a = cairo_image_surface_get_stride(a.get());
  const int stride_b = cairo_image_surface_get_stride(b.get());
  double total = 0;
  long far = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* pa = rows_of(a) + y * stride_a;
    const unsigned char* pb = rows_of(b) + y * stride_b;
    for (int x = 0; x < width; ++x) {
      int most = 0;
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(pa[4 * x + c] - pb[4 * x + c]);
        total += d;
        most = std::max(most, d);
      }
      if (most > 64) ++far;
    }
  }
  const double pixels = static_cast<double>(width) * height;
  return {total / (pixels * 4), static_cast<double>(far) / pixels};
}

// The sample with every state's rate and Harris County's raised since, and a change to Dallas
// County scheduled far ahead.
class KavrateMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = std::make_unique<TempDir>();
    kav::test::make_sample_rates(*base_, {{"change", "--yes", "county", "TX", "Harris", "+2"},
                                          {"schedule", "--yes", "--effective", "2099-01-01",
                                           "county", "TX", "Dallas", "+1"}});
  }
  static void TearDownTestSuite() { base_.reset(); }

  // The map with the arguments written to `name` in the test's folder; the run's JSON report.
  json map(std::vector<std::string> args, const std::string& name) {
    args.insert(args.begin(), {"--format", "json", "map", "--output", out_.file(name)});
    const RunResult run = kav::test::run_kavrate(*base_, args, "", kav::test::held_day());
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }

  static std::unique_ptr<TempDir> base_;
  TempDir out_;
};

std::unique_ptr<TempDir> KavrateMapTest::base_;

// A day ahead that none of the changes reaches, so the pictures do not depend on the day the
// test runs (the title names the day).
constexpr char kReferenceDay[] = "2050-01-01";

TEST_F(KavrateMapTest, AStateAndEveryStateLookAsTheirReferencePictures) {
  struct Case {
    std::vector<std::string> area;
    const char* reference;
    int counties;
  };
  for (const Case& c :
       {Case{{"--state", "TX"}, "texas.png", 254}, Case{{"--all"}, "all-states.png", 3142}}) {
    SCOPED_TRACE(c.reference);
    std::vector<std::string> args = c.area;
    args.insert(args.end(), {"--on", kReferenceDay, "--width", "240"});
    const json report = map(args, "map.png");
    EXPECT_EQ(report["rows"][0]["counties"], std::to_string(c.counties));
    const Difference apart = difference(read_png(out_.file("map.png")),
                                        read_png(MAP_REFERENCE_DIR "/" + std::string(c.reference)));
    // Small differences of anti-aliasing and type pass; a county of another colour does not.
    EXPECT_LE(apart.mean, 0.5);
    EXPECT_LE(apart.far_share, 0.001);
  }
  // The sample's counties that no shape stands for (Puerto Rico's, the other territories' and
  // a county renamed since) are counted in the report and listed.
  const json all = map({"--all"}, "all.svg");
  EXPECT_EQ(all["rows"][0]["unmatched"], "85");
  EXPECT_THAT(all["notes"].dump(), HasSubstr("no shape: PR Adjuntas"));
}

TEST_F(KavrateMapTest, APictureOfOtherRatesIsFarFromTheReference) {
  map({"--state", "TX", "--on", "2099-01-01", "--width", "240"}, "later.png");
  const Difference apart =
      difference(read_png(out_.file("later.png")), read_png(MAP_REFERENCE_DIR "/texas.png"));
  EXPECT_GT(apart.far_share, 0.001);
}

TEST_F(KavrateMapTest, OnTheDayOfAScheduledChangeItsCountyShowsTheNewRate) {
  map({"--state", "TX"}, "today.svg");
  map({"--state", "TX", "--on", "2099-01-01"}, "then.svg");
  const std::string today = kav::test::read_file(out_.file("today.svg"));
  const std::string then = kav::test::read_file(out_.file("then.svg"));
  EXPECT_THAT(today, HasSubstr("Dallas, TX (48113): median 6.2500, range 6.2500 to 6.2500"));
  EXPECT_THAT(then, HasSubstr("Dallas, TX (48113): median 7.2500, range 7.2500 to 7.2500"));
  EXPECT_THAT(today, HasSubstr("changes pending 1, due 0"));
  EXPECT_THAT(then, HasSubstr("Texas, at the end of 2099-01-01"));
  EXPECT_THAT(then, HasSubstr("Harris, TX (48201): median 8.2500"));
}

TEST_F(KavrateMapTest, WrongCommandLinesAreRefused) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"map", "--output", "x.svg"},
           {"map", "--all", "--state", "TX", "--output", "x.svg"},
           {"map", "--all"},
           {"map", "--all", "--output", "x.gif"},
           {"map", "--state", "Texas", "--output", "x.svg"},
       }) {
    EXPECT_EQ(kav::test::run_kavrate(*base_, args, "", kav::test::held_day()).status, 2);
  }
  const RunResult none = kav::test::run_kavrate(
      *base_, {"map", "--state", "QQ", "--output", out_.file("q.svg")}, "", kav::test::held_day());
  EXPECT_EQ(none.status, 1);
  EXPECT_FALSE(std::filesystem::exists(out_.file("q.svg")));
  const RunResult no_shapes = kav::test::run_kavrate(
      *base_, {"map", "--all", "--atlas", out_.file("none.json"), "--output", out_.file("a.svg")},
      "", kav::test::held_day());
  EXPECT_EQ(no_shapes.status, 255);
  EXPECT_THAT(no_shapes.err, HasSubstr("Cannot read the county shapes"));
}

// Delaware's three counties: Kent's records without a FIPS code and its name in capitals,
// New Castle's by code, Sussex's without a rate, and a county of no shape.
TEST(KavrateMapSmallFile, ACountyWithoutARateAndOneFoundByNameOnly) {
  TempDir dir;
  kav::test::write_file(dir.file("ZCT1.DAT"),
                        "19901|DE||Dover|KENT\r\n"
                        "19902|DE||Dover|KENT\r\n"
                        "19701|DE|10003|Bear|New Castle\r\n"
                        "19930|DE|10005|Bethany Beach|Sussex\r\n"
                        "19999|DE|10999|Nowhere|Atlantis\r\n");
  for (char n = '2'; n <= '8'; ++n)
    kav::test::write_file(dir.file(std::string("ZCT") + n + ".DAT"), "");
  kav::test::demofiles::make_demo_databases(dir.path(), {}, kav::test::held_day());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"change", "--yes", "--accept-review", "county", "DE", "Kent", "6"},
           {"change", "--yes", "--accept-review", "county", "DE", "New Castle", "7"},
       }) {
    ASSERT_EQ(kav::test::run_kavrate(dir, args, "", kav::test::held_day()).status, 0);
  }
  const RunResult run = kav::test::run_kavrate(
      dir, {"--format", "json", "map", "--state", "DE", "--output", "de.svg"}, "",
      kav::test::held_day());
  ASSERT_EQ(run.status, 0) << run.err;
  const json report = json::parse(run.out);
  EXPECT_EQ(report["rows"][0], json({{"counties", "3"},
                                     {"with_rate", "2"},
                                     {"no_rate", "1"},
                                     {"by_name", "1"},
                                     {"unmatched", "1"}}));
  EXPECT_THAT(report["notes"].dump(), HasSubstr("no shape: DE Atlantis"));
  const std::string svg = kav::test::read_file(dir.file("de.svg"));
  EXPECT_THAT(svg,
              HasSubstr("Kent, DE (10001): median 6.0000, range 6.0000 to 6.0000; 2 zip codes"));
  EXPECT_THAT(svg, HasSubstr("New Castle, DE (10003): median 7.0000"));
  EXPECT_THAT(svg, HasSubstr("<path class=\"norate\" id=\"c10005\" fill=\"url(#norate)\""));
  EXPECT_THAT(svg, HasSubstr("Sussex, DE (10005): no rate; 1 zip code, 1 without a rate"));
  EXPECT_THAT(svg, HasSubstr(">1 county of the file<"));
}

}  // namespace
