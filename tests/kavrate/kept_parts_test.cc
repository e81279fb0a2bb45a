// The parts that the vendors' ZIP5 tables and the shops' rows of several priorities give a zip
// code, kept by their import: lookup shows them beside the tax table's rate, the exports by
// parts write them back, and an export by parts imported again keeps them; the combined rate
// the import writes is the table's, as without them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/kavrate/sst_files.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::sst::JurisdictionsTest;
using kav::test::sst::parts_of;
using nlohmann::json;

// 43215 with all four parts; 43210 without a city part and with parts that do not add up to
// its combined rate, which the tax table takes as it is.
constexpr char kVendorTable[] =
    "State,ZipCode,TaxRegionName,StateRate,EstimatedCombinedRate,EstimatedCountyRate,"
    "EstimatedCityRate,EstimatedSpecialRate,RiskLevel\n"
    "OH,43215,COLUMBUS,0.057500,0.080000,0.012500,0.005000,0.005000,1\n"
    "OH,43210,FRANKLIN COUNTY,0.057500,0.072000,0.012500,0.000000,0.000000,1\n";

class KeptPartsTest : public JurisdictionsTest {
 protected:
  RunResult import(const std::string& name, const std::string& text) {
    return kavrate({"import", "--accept-review", file(name, text)});
  }
  json lookup_row(const std::string& zip) {
    const RunResult run = kavrate({"--format", "json", "lookup", zip});
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }
};

TEST_F(KeptPartsTest, AVendorsPartsAreKeptBesideItsCombinedRate) {
  const RunResult run = import("v.csv", kVendorTable);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(tax_rate("43215"), "8.0000");
  EXPECT_EQ(tax_rate("43210"), "7.2000");

  const json answer = lookup_row("43215");
  const json& row = answer.at("rows").at(0);
  EXPECT_EQ(row.at("rate"), "8.0000");
  EXPECT_EQ(row.at("source"), "TAXinfo");
  EXPECT_EQ(parts_of(row), (std::vector<std::string>{"state 5.7500", "county 1.2500", "city 0.5000",
                                                     "special 0.5000"}));
  EXPECT_EQ(row.at("parts").at(0).at("name"), "OH");
  EXPECT_EQ(row.at("parts").at(0).at("code"), "");
  EXPECT_EQ(row.at("parts").at(1).at("name"), "Franklin") << "the location table's county";
  EXPECT_EQ(row.at("parts").at(2).at("name"), "COLUMBUS");

  const json other = lookup_row("43210");
  EXPECT_EQ(parts_of(other.at("rows").at(0)),
            (std::vector<std::string>{"state 5.7500", "county 1.2500"}));
  EXPECT_NE(other.at("notes").dump().find("43210: its parts add up to 7.0000, the tax table "
                                          "holds 7.2000"),
            std::string::npos)
      << other.at("notes");

  const RunResult parts = kavrate({"export", "--format", "csv", "--parts", "--state", "OH"});
  ASSERT_EQ(parts.status, 0) << parts.err;
  EXPECT_NE(parts.out.find("\n43215,OH,Columbus,Franklin,8.0000,5.7500,1.2500,0.5000,0.5000\n"),
            std::string::npos)
      << parts.out;
  // Parts that do not add up to the rate are not written as its parts.
  EXPECT_NE(parts.out.find("\n43210,OH,Columbus,Franklin,7.2000,,,,\n"), std::string::npos)
      << parts.out;
}

TEST_F(KeptPartsTest, AShopsPrioritiesAreKeptAndItsSplitExportReadsBackWithThem) {
  const RunResult run = import("w.csv",
                               "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,"
                               "Priority,Compound,Shipping,Tax class\n"
                               "US,OH,43215;43210,,5.7500,Ohio Tax,1,0,1,\n"
                               "US,OH,43215,,1.2500,Franklin Tax,2,0,1,\n"
                               "US,OH,43215,,0.2500,Transit,4,0,1,\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(tax_rate("43215"), "7.2500");
  const json answer = lookup_row("43215");
  const json& row = answer.at("rows").at(0);
  EXPECT_EQ(parts_of(row),
            (std::vector<std::string>{"state 5.7500", "county 1.2500", "special 0.2500"}));
  EXPECT_EQ(row.at("parts").at(1).at("name"), "Franklin Tax");
  EXPECT_TRUE(lookup_row("43210").at("rows").at(0).at("parts").is_null())
      << "one priority is the rate whole";

  const RunResult split =
      kavrate({"export", "--format", "woocommerce", "--split", "--state", "OH"});
  ASSERT_EQ(split.status, 0) << split.err;
  for (const std::string line :
       {"US,OH,43215,,5.7500,Ohio Tax,1,0,1,", "US,OH,43215,,1.2500,Franklin Tax,2,0,1,",
        "US,OH,43215,,0.2500,Transit,4,0,1,", "US,OH,43210,,5.7500,Sales Tax,1,0,1,"})
    EXPECT_NE(split.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << split.out;

  // Read back into a file that has lost them, the split export gives the parts again.
  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).run("DELETE FROM TAXzippart");
  const auto before = tax_table();
  const RunResult again = import("split.csv", split.out);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find(" 0 zip codes changed"), std::string::npos) << again.err;
  EXPECT_EQ(tax_table(), before);
  EXPECT_EQ(parts_of(lookup_row("43215").at("rows").at(0)),
            (std::vector<std::string>{"state 5.7500", "county 1.2500", "special 0.2500"}));
}

TEST_F(KeptPartsTest, AVendorTableExportedByPartsAndImportedAgainKeepsThem) {
  ASSERT_EQ(import("v.csv", kVendorTable).status, 0);
  const RunResult split =
      kavrate({"export", "--format", "woocommerce", "--split", "--state", "OH"});
  ASSERT_EQ(split.status, 0) << split.err;
  const auto kept = [&] {
    return SqlFile(dir_.file("TAX.DBZ")).lines("SELECT * FROM TAXzippart WHERE zip = '43215'");
  };
  const auto parts = kept();
  ASSERT_EQ(parts.size(), 4u);
  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).run("DELETE FROM TAXzippart");
  ASSERT_EQ(import("split.csv", split.out).status, 0);
  const std::vector<std::string> names_given = {
      "43215|1|state|OH|57500", "43215|2|county|Franklin|12500", "43215|3|city|COLUMBUS|5000",
      "43215|4|special|special districts|5000"};
  EXPECT_EQ(kept(), names_given) << "the county named as the export wrote it";
  EXPECT_EQ(parts[0], names_given[0]);
  EXPECT_EQ(parts[1], "43215|2|county||12500") << "named by the location table where read";
}

// A table without parts, or an import of another kind, leaves the parts as they were, and a
// table that names the zip code again without them takes them away.
TEST_F(KeptPartsTest, TheNextTableOfPartsReplacesThem) {
  ASSERT_EQ(import("v.csv", kVendorTable).status, 0);
  ASSERT_EQ(import("c.csv", "zip,state,rate\n43215,OH,8.0000\n").status, 0);
  EXPECT_FALSE(lookup_row("43215").at("rows").at(0).at("parts").is_null());
  ASSERT_EQ(import("v2.csv",
                   "State,ZipCode,EstimatedCombinedRate\n"
                   "OH,43215,0.080000\n")
                .status,
            0);
  EXPECT_TRUE(lookup_row("43215").at("rows").at(0).at("parts").is_null());
  EXPECT_FALSE(lookup_row("43210").at("rows").at(0).at("parts").is_null());
}

}  // namespace
