// kavrate import of the states' official rate and boundary files, run as a program on a held
// day over the sample's databases: each quirk of the files read into the parts and the combined
// rate it should give, the two zip5 policies, ZIP+4 lookups inside and outside their ranges,
// refusals with their lines, a second import that changes nothing, and an undo that gives the
// tax table back as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/case_names.h"
#include "tests/kavrate/sst_files.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::sst::base_rates;
using kav::test::sst::Boundary;
using kav::test::sst::boundary;
using kav::test::sst::crlf;
using kav::test::sst::JurisdictionsTest;
using kav::test::sst::parts_of;
using kav::test::sst::rate;
using nlohmann::json;

struct QuirkCase {
  std::string name;
  std::string rates;
  std::string boundaries;
  std::string combined;
  std::vector<std::string> parts;
};

std::vector<std::string> with(std::vector<std::string> lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

std::vector<QuirkCase> quirk_cases() {
  const std::vector<std::string> all = {"state 5.7500", "county 1.2500", "city 0.5000"};
  std::vector<std::string> twenty_rates = base_rates();
  std::vector<std::string> twenty_codes;
  std::vector<std::string> twenty_parts = all;
  for (int i = 1; i <= 20; ++i) {
    twenty_rates.push_back(rate("26", std::to_string(100 + i), "0.00100"));
    twenty_codes.push_back(std::to_string(100 + i));
    twenty_parts.emplace_back("special 0.1000");
  }
  Boundary lower;
  lower.kind = "z";
  Boundary no_state;
  no_state.indicator = "00";
  Boundary twenty;
  twenty.specials = twenty_codes;
  Boundary five_digit_county;
  five_digit_county.county = "00049";
  return {
      {"ByteOrderMark", crlf(base_rates(), true), crlf({boundary({})}, true), "7.5000", all},
      {"LowerCaseZ", crlf(base_rates()), crlf({boundary(lower)}), "7.5000", all},
      {"UnpaddedTypes",
       crlf({rate("45", "39", "0.05750"), rate("0", "049", "0.01250"),
             rate("1", "18000", "0.00500")}),
       crlf({boundary({})}), "7.5000", all},
      {"OpenEndOf2999",
       crlf({rate("45", "39", "0.05750", "20000101", "29991231"), rate("00", "049", "0.01250"),
             rate("01", "18000", "0.00500", "20000101", "29991231")}),
       crlf({boundary({})}), "7.5000", all},
      {"NoStateTax",
       crlf(base_rates()),
       crlf({boundary(no_state)}),
       "1.7500",
       {"county 1.2500", "city 0.5000"}},
      {"TwentySpecialDistricts", crlf(twenty_rates), crlf({boundary(twenty)}), "9.5000",
       twenty_parts},
      {"CountyOfFiveDigitsInTheBoundary", crlf(base_rates()), crlf({boundary(five_digit_county)}),
       "7.5000", all},
      {"CountyOfFiveDigitsInTheRates",
       crlf({rate("45", "39", "0.05750"), rate("00", "00049", "0.01250"),
             rate("01", "18000", "0.00500")}),
       crlf({boundary({})}), "7.5000", all},
      {"ExpiredRate",
       crlf(with(with(base_rates(), rate("00", "049", "0.01000", "19900101", "19991231")),
                 rate("45", "39", "0.05500", "19900101", "19991231"))),
       crlf({boundary({})}), "7.5000", all},
      {"FutureBeginDate",
       crlf({rate("45", "39", "0.05750"), rate("00", "049", "0.01250"),
             rate("01", "18000", "0.00500", "20000101", "20270331"),
             rate("01", "18000", "0.01000", "20270401", "99991231")}),
       crlf({boundary({})}), "7.5000", all},
  };
}

class JurisdictionQuirks : public JurisdictionsTest,
                           public ::testing::WithParamInterface<QuirkCase> {};

TEST_P(JurisdictionQuirks, GiveTheirPartsAndCombinedRate) {
  const QuirkCase& c = GetParam();
  import_both(c.rates, c.boundaries);
  EXPECT_EQ(tax_rate("43215"), c.combined);
  const json answer = lookup({"43215"});
  ASSERT_FALSE(answer.at("rows").empty());
  const json& row = answer.at("rows").at(0);
  EXPECT_EQ(row.at("rate"), c.combined);
  EXPECT_EQ(row.at("source"), "5-digit record");
  EXPECT_EQ(parts_of(row), c.parts);
  EXPECT_TRUE(answer.at("notes").empty()) << answer.at("notes");
}

INSTANTIATE_TEST_SUITE_P(Files, JurisdictionQuirks, ::testing::ValuesIn(quirk_cases()),
                         kav::test::ByCaseName());

TEST_F(JurisdictionsTest, APartThatBeginsLaterCountsOnItsDay) {
  import_both(crlf({rate("45", "39", "0.05750"), rate("00", "049", "0.01250"),
                    rate("01", "18000", "0.00500", "20000101", "20270331"),
                    rate("01", "18000", "0.01000", "20270401", "99991231")}),
              crlf({boundary({})}));
  const RunResult again = kavrate({"import", "--format", "sst-boundary", "--dry-run", "b.csv"});
  EXPECT_NE(again.err.find("on 2027-04-01 1 zip code takes another rate by parts that begin or "
                           "end then"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(tax_rate("43215"), "7.5000");
  const json then = lookup({"--on", "2027-04-01", "43215"});
  EXPECT_EQ(then.at("rows").at(0).at("rate"), "8.0000");
  EXPECT_EQ(parts_of(then.at("rows").at(0)),
            (std::vector<std::string>{"state 5.7500", "county 1.2500", "city 1.0000"}));
}

// 43215: its 5-digit record at 7.50 (state, county, city), and a ZIP+4 range 0001-2000 at 7.25
// (state, county, special district 12): 2,000 of its 10,000 codes.
std::string split_zip() {
  Boundary range;
  range.kind = "4";
  range.ext_low = "0001";
  range.ext_high = "2000";
  range.place = "";
  range.specials = {"12"};
  return crlf({boundary({}), boundary(range)});
}

TEST_F(JurisdictionsTest, ThePoliciesDifferOnAZipCodeOfTwoStacks) {
  import_both(crlf(base_rates()), split_zip());
  EXPECT_EQ(tax_rate("43215"), "7.2500");
  const RunResult dominant = kavrate({"import", "--format", "sst-boundary", "--accept-review",
                                      "--zip5-policy", "dominant", "b.csv"});
  ASSERT_EQ(dominant.status, 0) << dominant.err;
  EXPECT_NE(dominant.err.find("1 zip code changed"), std::string::npos) << dominant.err;
  EXPECT_NE(dominant.out.find("\n43215  OH     7.2500    7.5000    -\n"), std::string::npos)
      << dominant.out;
  EXPECT_EQ(tax_rate("43215"), "7.5000");
  const auto change =
      SqlFile(dir_.file("TAX.DBZ")).lines("SELECT change FROM TAXbatch ORDER BY id DESC LIMIT 1");
  EXPECT_EQ(change.at(0), "sst-boundary --zip5-policy dominant");
}

TEST_F(JurisdictionsTest, AZipPlus4IsAnsweredByItsRangeThenItsRecordThenTheTaxTable) {
  import_both(crlf(base_rates()), split_zip());
  const json answer = lookup({"43215-0001", "43215-2000", "43215-2001", "43215", "43211-0001"});
  const auto& rows = answer.at("rows");
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> expected = {{"ZIP+4 range", "7.2500"},
                                                                     {"ZIP+4 range", "7.2500"},
                                                                     {"5-digit record", "7.5000"},
                                                                     {"5-digit record", "7.5000"},
                                                                     {"TAXinfo", "5.5000"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i].at("source"), expected[i].first) << rows[i];
    EXPECT_EQ(rows[i].at("rate"), expected[i].second) << rows[i];
  }
  EXPECT_TRUE(rows[4].at("parts").is_null());
  // The 5-digit answers differ from the lowest rate the tax table holds, and say so.
  EXPECT_NE(answer.at("notes").dump().find("43215-2001: its parts add up to 7.5000"),
            std::string::npos)
      << answer.at("notes");
}

TEST_F(JurisdictionsTest, ASecondImportOfTheSameFilesIsAnEmptyBatch) {
  import_both(crlf(base_rates()), split_zip());
  import_both(crlf(base_rates()), split_zip());
  const auto counts =
      SqlFile(dir_.file("TAX.DBZ")).lines("SELECT count FROM TAXbatch ORDER BY id DESC LIMIT 2");
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "0"}));
}

TEST_F(JurisdictionsTest, UndoOfTheImportGivesTheTaxTableBack) {
  const auto before = tax_table();
  Boundary elsewhere;
  elsewhere.zip_low = elsewhere.zip_high = "43210";
  Boundary unknown_zip;
  unknown_zip.zip_low = unknown_zip.zip_high = "43299";
  import_both(crlf(base_rates()), crlf({boundary({}), boundary(elsewhere), boundary(unknown_zip)}));
  ASSERT_NE(tax_table(), before);
  const auto batch = SqlFile(dir_.file("TAX.DBZ")).lines("SELECT max(id) FROM TAXbatch").at(0);
  const RunResult undo = kavrate({"undo", batch});
  ASSERT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(tax_table(), before);
}

TEST_F(JurisdictionsTest, ExportsSplitTheRateIntoItsPartsAndReadBackWithoutAChange) {
  Boundary two_districts;
  two_districts.zip_low = two_districts.zip_high = "43210";
  two_districts.specials = {"12", "13"};
  import_both(crlf(with(base_rates(), rate("26", "13", "0.00100"))),
              crlf({boundary({}), boundary(two_districts)}));
  const RunResult split =
      kavrate({"export", "--format", "woocommerce", "--split", "--state", "OH"});
  ASSERT_EQ(split.status, 0) << split.err;
  for (const std::string line :
       {"US,OH,43215,,5.7500,OH,1,0,1,", "US,OH,43215,,1.2500,Franklin,2,0,1,",
        "US,OH,43215,,0.5000,COLUMBUS,3,0,1,", "US,OH,43210,,0.5000,COLUMBUS,3,0,1,",
        "US,OH,43210,,0.3500,district 12 + district 13,4,0,1,"})
    EXPECT_NE(split.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << split.out;
  // A zip code of Ohio without a boundary keeps its one row.
  EXPECT_NE(split.out.find("\nUS,OH,43211,,5.5000,Sales Tax,1,0,1,\n"), std::string::npos);
  EXPECT_NE(split.err.find("have no parts that add up to its rate, written whole"),
            std::string::npos)
      << split.err;

  const RunResult parts = kavrate({"export", "--format", "csv", "--parts", "--state", "OH"});
  ASSERT_EQ(parts.status, 0) << parts.err;
  EXPECT_EQ(parts.out.substr(0, parts.out.find('\n')),
            "zip,state,city,county,rate,state_rate,county_rate,city_rate,special_rate");
  EXPECT_NE(parts.out.find("\n43210,OH,Columbus,Franklin,7.8500,5.7500,1.2500,0.5000,0.3500\n"),
            std::string::npos)
      << parts.out;

  const auto before = tax_table();
  for (const auto& [name, text] :
       {std::pair{"split.csv", split.out}, std::pair{"parts.csv", parts.out}}) {
    const RunResult again = kavrate({"import", file(name, text)});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.err.find(" 0 zip codes changed"), std::string::npos) << again.err;
    // No zip code changes, so no rows.
    EXPECT_EQ(again.out, "");
  }
  EXPECT_EQ(tax_table(), before);
  EXPECT_EQ(kavrate({"export", "--format", "csv", "--split"}).status, 2);
}

TEST_F(JurisdictionsTest, ThePackAndTheRepairKeepTheTables) {
  import_both(crlf(base_rates()), split_zip());
  const auto boundary = [&] {
    return SqlFile(dir_.file("TAX.DBZ")).lines("SELECT * FROM TAXboundary ORDER BY rowid");
  };
  const auto before = boundary();
  for (const char* tool : {PACK_TOOL_PATH, REPAIR_TOOL_PATH}) {
    const RunResult run = kav::test::run_redirected({tool, {"TAX.DBZ"}, dir_.path(), {}}, "",
                                                    kav::test::kKavrateTimeout);
    ASSERT_EQ(run.status, 0) << tool << run.out << run.err;
    EXPECT_EQ(boundary(), before) << tool;
  }
  EXPECT_EQ(lookup({"43215-0001"}).at("rows").at(0).at("source"), "ZIP+4 range");
  import_both(crlf(base_rates()), split_zip());
}

struct RefusalCase {
  std::string name;
  std::string rates;
  std::string boundaries;  // empty: the rate file is refused
  int line;
  std::string reason;
};

std::vector<RefusalCase> refusal_cases() {
  Boundary unknown_county;
  unknown_county.county = "051";
  return {
      {"RateAbove20Percent", crlf(with(base_rates(), rate("01", "18001", "0.25000"))), "", 5,
       "lies outside 0 to 20 percent"},
      {"RateRowOfEightFields", crlf(with(base_rates(), "39,45,39,0.05,0.05,0,0,20000101")), "", 5,
       "a rate record has 9 fields"},
      {"UnknownType", crlf(with(base_rates(), rate("77", "1", "0.01000"))), "", 5,
       "jurisdiction type \"77\""},
      {"BoundaryOfAnUnknownCounty", crlf(base_rates()),
       crlf({boundary({}), boundary(unknown_county)}), 2, "county 51 of state 39"},
      {"BoundaryOfAnUnknownRecordType", crlf(base_rates()), crlf({"X" + boundary({}).substr(1)}), 1,
       "record type \"X\""},
  };
}

TEST_F(JurisdictionsTest, ABoundaryReadBeforeItsRatesStopsAtTenThousandRefusedRows) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10'050; ++i) lines.push_back(boundary({}));
  const RunResult run = kavrate({"--format", "json", "import", "--format", "sst-boundary",
                                 "--skip-bad-rows", file("b.csv", crlf(lines))});
  EXPECT_EQ(run.status, 1) << run.err;
  const json report = json::parse(run.out);
  ASSERT_EQ(report.at("findings").size(), 10'001u);
  EXPECT_EQ(report.at("findings").back().at("detail"),
            "the reading stopped after 10000 refused rows; nothing is imported");
  EXPECT_EQ(tax_rate("43215"), "5.5000");
}

class JurisdictionRefusals : public JurisdictionsTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JurisdictionRefusals, NameTheirLineAndWriteNothing) {
  const RefusalCase& c = GetParam();
  if (!c.boundaries.empty()) {
    const RunResult rates = kavrate({"import", "--format", "sst-rate", file("r.csv", c.rates)});
    ASSERT_EQ(rates.status, 0) << rates.err;
  }
  const std::string before = kav::test::read_file(dir_.file("TAX.DBZ"));
  const bool boundary_file = !c.boundaries.empty();
  const RunResult run = kavrate({"--format", "json", "import", "--format",
                                 boundary_file ? "sst-boundary" : "sst-rate",
                                 file("f.csv", boundary_file ? c.boundaries : c.rates)});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const json report = json::parse(run.out);
  ASSERT_EQ(report.at("findings").size(), 1u) << report;
  const json& row = report.at("findings").at(0);
  EXPECT_EQ(row.at("line"), c.line);
  EXPECT_EQ(row.at("check"), "refused");
  EXPECT_NE(row.at("detail").get<std::string>().find(c.reason), std::string::npos) << row;
  EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), before);
}

INSTANTIATE_TEST_SUITE_P(Files, JurisdictionRefusals, ::testing::ValuesIn(refusal_cases()),
                         kav::test::ByCaseName());

}  // namespace
