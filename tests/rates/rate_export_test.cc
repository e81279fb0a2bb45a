#include "rates/rate_export.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/import_rows.h"
#include "rates/rate_import_plan.h"
#include "tests/harness/sample_locations.h"

namespace {

using kav::rates::CurrentRates;
using kav::rates::ExportFormat;
using kav::rates::ExportOptions;
using kav::rates::LocationTable;
using kav::test::sample::location_from_line;

// Code page 850 names as the store reads them: "Doña Ana" has ñ as byte A4.
const LocationTable& locations() {
  static const LocationTable table({
      location_from_line("06001|CT||Avon|Hartford"),
      location_from_line("88001|NM||Las Cruces|Do\xA4"
                         "a Ana"),
      location_from_line("10001|NY||New York|New York"),
      location_from_line("10001|NY||Manhattan|New York"),
      location_from_line("20001|DC||Washington, D.C.|District of \"Columbia\""),
  });
  return table;
}

// 99999 has a rate but no location (its prefix is Alaska's); 10002 a tax record without a rate.
const CurrentRates& rates() {
  static const CurrentRates table = {{"10001", "8.875"},  {"06001", "6.3500"}, {"88001", "8.3125"},
                                     {"20001", "6.0000"}, {"99999", "5.0000"}, {"10002", ""}};
  return table;
}

std::string exported(ExportOptions options) {
  std::ostringstream out;
  kav::rates::write_export(kav::rates::export_rows(locations(), rates(), options), options, out);
  return out.str();
}

struct ExportCase {
  std::string name;
  ExportOptions options;
  std::string text;
};

void PrintTo(const ExportCase& c, std::ostream* os) {
  *os << c.name;
}

class Exports : public testing::TestWithParam<ExportCase> {};

TEST_P(Exports, WriteTheFormat) {
  EXPECT_EQ(exported(GetParam().options), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Exports,
    testing::Values(
        ExportCase{"csv",
                   {ExportFormat::Csv, {}},
                   "zip,state,city,county,rate\n"
                   "06001,CT,Avon,Hartford,6.3500\n"
                   "10001,NY,New York;Manhattan,New York,8.8750\n"
                   "20001,DC,\"Washington, D.C.\",\"District of \"\"Columbia\"\"\",6.0000\n"
                   "88001,NM,Las Cruces,Do\xC3\xB1"
                   "a Ana,8.3125\n"
                   "99999,AK,,,5.0000\n"},
        ExportCase{"csv of two states",
                   {ExportFormat::Csv, {"ny", "CT"}},
                   "zip,state,city,county,rate\n"
                   "06001,CT,Avon,Hartford,6.3500\n"
                   "10001,NY,New York;Manhattan,New York,8.8750\n"},
        ExportCase{"csv of a state by its prefix",
                   {ExportFormat::Csv, {"AK"}},
                   "zip,state,city,county,rate\n"
                   "99999,AK,,,5.0000\n"},
        ExportCase{"woocommerce",
                   {ExportFormat::WooCommerce, {"CT", "NY"}},
                   "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,"
                   "Shipping,Tax class\n"
                   "US,CT,06001,,6.3500,Sales Tax,1,0,1,\n"
                   "US,NY,10001,,8.8750,Sales Tax,1,0,1,\n"},
        ExportCase{"woocommerce with cities",
                   {ExportFormat::WooCommerce, {"NY", "NM"}, "Sales Tax", true, true},
                   "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,"
                   "Shipping,Tax class\n"
                   "US,NY,10001,New York;Manhattan,8.8750,Sales Tax,1,0,1,\n"
                   "US,NM,88001,Las Cruces,8.3125,Sales Tax,1,0,1,\n"},
        ExportCase{"woocommerce with its tax name and shipping",
                   {ExportFormat::WooCommerce, {"CT"}, "State Tax, CT", false},
                   "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,"
                   "Shipping,Tax class\n"
                   "US,CT,06001,,6.3500,\"State Tax, CT\",1,0,0,\n"},
        ExportCase{"magento",
                   {ExportFormat::Magento, {"CT", "DC"}},
                   "\"Code\",\"Country\",\"State\",\"Zip/Post Code\",\"Rate\",\"Zip/Post is "
                   "Range\",\"Range From\",\"Range To\"\n"
                   "\"US-CT-06001-Rate 1\",\"US\",\"CT\",\"06001\",\"6.3500\",\"\",\"\",\"\"\n"
                   "\"US-DC-20001-Rate 1\",\"US\",\"DC\",\"20001\",\"6.0000\",\"\",\"\",\"\"\n"},
        ExportCase{"json",
                   {ExportFormat::Json, {"NM", "DC"}},
                   "[\n"
                   "  {\"zip\":\"20001\",\"state\":\"DC\",\"city\":\"Washington, "
                   "D.C.\",\"county\":\"District of \\\"Columbia\\\"\",\"rate\":\"6.0000\"},\n"
                   "  {\"zip\":\"88001\",\"state\":\"NM\",\"city\":\"Las "
                   "Cruces\",\"county\":\"Do\xC3\xB1"
                   "a Ana\",\"rate\":\"8.3125\"}\n"
                   "]\n"},
        ExportCase{"json of no rows", {ExportFormat::Json, {"TX"}}, "[]\n"},
        ExportCase{"csv of no rows", {ExportFormat::Csv, {"TX"}}, "zip,state,city,county,rate\n"}));

TEST(ExportFormats, ReadBack) {
  EXPECT_EQ(kav::rates::export_format_named("csv"), ExportFormat::Csv);
  EXPECT_EQ(kav::rates::export_format_named("woocommerce"), ExportFormat::WooCommerce);
  EXPECT_EQ(kav::rates::export_format_named("magento"), ExportFormat::Magento);
  EXPECT_EQ(kav::rates::export_format_named("json"), ExportFormat::Json);
  EXPECT_FALSE(kav::rates::export_format_named("vendor-zip5"));
  const auto names = kav::rates::export_format_names();
  EXPECT_EQ(names, (std::vector<std::string>{"csv", "woocommerce", "magento", "json"}));
  for (const std::string& name : names)
    EXPECT_EQ(kav::rates::export_format_name(*kav::rates::export_format_named(name)), name);
}

// Each export read back by an import changes nothing, with WooCommerce's cities or without.
TEST(ExportRoundTrip, ChangesNothing) {
  for (const auto& [format, with_city] :
       std::vector<std::pair<ExportFormat, bool>>{{ExportFormat::Csv, false},
                                                  {ExportFormat::WooCommerce, false},
                                                  {ExportFormat::WooCommerce, true},
                                                  {ExportFormat::Magento, false}}) {
    SCOPED_TRACE(static_cast<int>(format));
    ExportOptions options;
    options.format = format;
    options.with_city = with_city;
    std::istringstream in(exported(options));
    kav::rates::ImportFile file(in, std::nullopt);
    kav::rates::ImportPlanner planner(locations());
    kav::rates::ImportRow row;
    kav::rates::RowError error;
    for (;;) {
      const auto next = file.next(row, error);
      if (next == kav::rates::ImportFile::Next::End) break;
      ASSERT_EQ(next, kav::rates::ImportFile::Next::Row) << error.line << ": " << error.reason;
      planner.add(row);
    }
    const auto plan = planner.finish(rates());
    EXPECT_EQ(plan.summary.rows_read, 5);
    EXPECT_EQ(plan.summary.unchanged, 5);
    EXPECT_TRUE(plan.writes.empty());
    EXPECT_FALSE(plan.summary.needs_review());
    EXPECT_TRUE(plan.summary.refused.empty());
  }
}

// What the export's own import would refuse: rates outside 0 to 20 percent and zip codes of no
// known state; a zip code with no state in its location records has its prefix's.
TEST(ExportDoubts, AreTheRowsTheImportRefuses) {
  const LocationTable table(
      {location_from_line("34001|||Fpo|"), location_from_line("82001|WY||Cheyenne|Laramie")});
  const CurrentRates held = {{"82001", "-96.0000"}, {"82009", "20.0001"}, {"82010", "20.0000"},
                             {"34001", "1.0000"},   {"00012", "-1.0000"}, {"09021", "8.0000"}};
  const auto rows = kav::rates::export_rows(table, held, {});
  std::vector<std::string> shown;
  for (const auto& row : rows) shown.push_back(row.zip + " " + row.state);
  EXPECT_EQ(shown, (std::vector<std::string>{"00012 ", "09021 AE", "34001 AA", "82001 WY",
                                             "82009 WY", "82010 WY"}));
  std::vector<std::string> doubts;
  for (const auto& doubt : kav::rates::export_doubts(rows))
    doubts.push_back(doubt.zip + ": " + doubt.reason);
  EXPECT_EQ(doubts, (std::vector<std::string>{
                        "00012: rate -1.0000 lies outside 0 to 20 percent",
                        "00012: zip code 00012 is in neither the location table nor any state's "
                        "zip-code prefixes",
                        "82001: rate -96.0000 lies outside 0 to 20 percent",
                        "82009: rate 20.0001 lies outside 0 to 20 percent"}));
  // A state filter leaves out the zip code of no state and the others' doubts.
  ExportOptions wyoming;
  wyoming.states = {"WY"};
  EXPECT_EQ(kav::rates::export_doubts(kav::rates::export_rows(table, held, wyoming)).size(), 2u);
}

}  // namespace
