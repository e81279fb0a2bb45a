#include "rates/rate_export.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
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

std::string exported(ExportOptions options, const LocationTable& table = locations(),
                     const CurrentRates& current = rates()) {
  std::ostringstream out;
  kav::rates::write_export(kav::rates::export_rows(table, current, options), options, out);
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

// The export read back by an import, every row read.
kav::rates::ImportPlan read_back(const std::string& text, const LocationTable& table,
                                 const CurrentRates& current) {
  std::istringstream in(text);
  kav::rates::ImportFile file(in, std::nullopt);
  kav::rates::ImportPlanner planner(table);
  kav::rates::ImportRow row;
  kav::rates::RowError error;
  for (;;) {
    const auto next = file.next(row, error);
    if (next == kav::rates::ImportFile::Next::End) break;
    EXPECT_EQ(next, kav::rates::ImportFile::Next::Row) << error.line << ": " << error.reason;
    if (next == kav::rates::ImportFile::Next::Row) planner.add(row);
  }
  return planner.finish(current);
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
    const auto plan = read_back(exported(options), locations(), rates());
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

ExportOptions options_of(ExportFormat format, std::vector<std::string> states, std::string tax_name,
                         bool with_city, bool raw_cells) {
  ExportOptions options;
  options.format = format;
  options.states = std::move(states);
  options.tax_name = std::move(tax_name);
  options.with_city = with_city;
  options.raw_cells = raw_cells;
  return options;
}

// Names a spreadsheet would take for formulas, and zip codes whose location records give no
// state (military mail's lines with empty fields), which take their prefix's (340: AA).
const LocationTable& odd_locations() {
  static const LocationTable table({
      location_from_line("90210|CA||=1+1|+SUM(1+1)"),
      location_from_line("90211|CA||@cmd|-2+3"),
      location_from_line("90212|CA||'quoted|\tTabbed"),
      location_from_line("90213|CA||Avon|\rReturn"),
      location_from_line("34001||||"),
      location_from_line("34002|||FPO AA|"),
  });
  return table;
}

const CurrentRates& odd_rates() {
  static const CurrentRates table = {{"90210", "7.25"},   {"90211", "7.2500"}, {"90212", "7.2500"},
                                     {"90213", "7.2500"}, {"34001", "5"},      {"34002", "5.0000"}};
  return table;
}

std::string odd_exported(ExportOptions options) {
  return exported(std::move(options), odd_locations(), odd_rates());
}

class OddExports : public testing::TestWithParam<ExportCase> {};

TEST_P(OddExports, NeutraliseFormulasAndWriteNoState) {
  EXPECT_EQ(odd_exported(GetParam().options), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OddExports,
    testing::Values(
        ExportCase{"csv",
                   {ExportFormat::Csv, {}},
                   "zip,state,city,county,rate\n"
                   "34001,AA,,,5.0000\n"
                   "34002,AA,FPO AA,,5.0000\n"
                   "90210,CA,'=1+1,'+SUM(1+1),7.2500\n"
                   "90211,CA,'@cmd,'-2+3,7.2500\n"
                   "90212,CA,''quoted,'\tTabbed,7.2500\n"
                   "90213,CA,Avon,\"'\rReturn\",7.2500\n"},
        ExportCase{"csv of raw cells",
                   options_of(ExportFormat::Csv, {"CA"}, "Sales Tax", false, true),
                   "zip,state,city,county,rate\n"
                   "90210,CA,=1+1,+SUM(1+1),7.2500\n"
                   "90211,CA,@cmd,-2+3,7.2500\n"
                   "90212,CA,'quoted,\"\tTabbed\",7.2500\n"
                   "90213,CA,Avon,\"\rReturn\",7.2500\n"},
        ExportCase{"woocommerce with a tax name like a formula",
                   options_of(ExportFormat::WooCommerce, {}, "@SUM(1)", true, false),
                   "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,"
                   "Shipping,Tax class\n"
                   "US,AA,34001,,5.0000,'@SUM(1),1,0,1,\n"
                   "US,AA,34002,FPO AA,5.0000,'@SUM(1),1,0,1,\n"
                   "US,CA,90210,'=1+1,7.2500,'@SUM(1),1,0,1,\n"
                   "US,CA,90211,'@cmd,7.2500,'@SUM(1),1,0,1,\n"
                   "US,CA,90212,''quoted,7.2500,'@SUM(1),1,0,1,\n"
                   "US,CA,90213,Avon,7.2500,'@SUM(1),1,0,1,\n"},
        ExportCase{"magento",
                   {ExportFormat::Magento, {}},
                   "\"Code\",\"Country\",\"State\",\"Zip/Post Code\",\"Rate\",\"Zip/Post is "
                   "Range\",\"Range From\",\"Range To\"\n"
                   "\"US-AA-34001-Rate 1\",\"US\",\"AA\",\"34001\",\"5.0000\",\"\",\"\",\"\"\n"
                   "\"US-AA-34002-Rate 1\",\"US\",\"AA\",\"34002\",\"5.0000\",\"\",\"\",\"\"\n"
                   "\"US-CA-90210-Rate 1\",\"US\",\"CA\",\"90210\",\"7.2500\",\"\",\"\",\"\"\n"
                   "\"US-CA-90211-Rate 1\",\"US\",\"CA\",\"90211\",\"7.2500\",\"\",\"\",\"\"\n"
                   "\"US-CA-90212-Rate 1\",\"US\",\"CA\",\"90212\",\"7.2500\",\"\",\"\",\"\"\n"
                   "\"US-CA-90213-Rate 1\",\"US\",\"CA\",\"90213\",\"7.2500\",\"\",\"\",\"\"\n"},
        ExportCase{
            "json, whose strings no spreadsheet takes for formulas",
            {ExportFormat::Json, {"CA"}},
            "[\n"
            "  {\"zip\":\"90210\",\"state\":\"CA\",\"city\":\"=1+1\",\"county\":\"+SUM(1+1)\","
            "\"rate\":\"7.2500\"},\n"
            "  {\"zip\":\"90211\",\"state\":\"CA\",\"city\":\"@cmd\",\"county\":\"-2+3\","
            "\"rate\":\"7.2500\"},\n"
            "  {\"zip\":\"90212\",\"state\":\"CA\",\"city\":\"'quoted\",\"county\":\"\\tTabbed\","
            "\"rate\":\"7.2500\"},\n"
            "  {\"zip\":\"90213\",\"state\":\"CA\",\"city\":\"Avon\",\"county\":\"\\rReturn\","
            "\"rate\":\"7.2500\"}\n"
            "]\n"}));

// Neutralised or raw, each export of those names reads back without a change: the apostrophes
// are taken off, so WooCommerce's rows still name the cities they are for; the zip codes without
// a state are read back as rows of any state.
TEST(ExportRoundTrip, FormulasAndNoStateChangeNothing) {
  for (const bool raw : {false, true}) {
    for (ExportFormat format :
         {ExportFormat::Csv, ExportFormat::WooCommerce, ExportFormat::Magento}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) + (raw ? " raw" : ""));
      const auto plan = read_back(odd_exported(options_of(format, {}, "Sales Tax", true, raw)),
                                  odd_locations(), odd_rates());
      EXPECT_EQ(plan.summary.rows_read, 6);
      EXPECT_EQ(plan.summary.unchanged, 6);
      EXPECT_TRUE(plan.writes.empty());
      EXPECT_TRUE(plan.summary.matched_nothing.empty());
    }
  }
}

// A rate is a number, written as it is even where it would start like a formula; a zip code is a
// text of code page 850 like the others, written as UTF-8.
TEST(ExportOddRecords, NumbersStayNumbersAndZipCodesAreText) {
  const CurrentRates odd = {{"99999", "-1"}, {"9021\x82", "5"}};
  const LocationTable none(std::vector<kav::LocationRecord>{});
  EXPECT_EQ(exported({ExportFormat::Csv, {}}, none, odd),
            "zip,state,city,county,rate\n9021\xC3\xA9,CA,,,5.0000\n99999,AK,,,-1.0000\n");
  EXPECT_EQ(exported({ExportFormat::Json, {}}, none, odd),
            "[\n  {\"zip\":\"9021\xC3\xA9\",\"state\":\"CA\",\"city\":\"\",\"county\":\"\","
            "\"rate\":\"5.0000\"},\n  {\"zip\":\"99999\",\"state\":\"AK\",\"city\":\"\",\"county\":"
            "\"\",\"rate\":\"-1.0000\"}\n]\n");
}

}  // namespace
