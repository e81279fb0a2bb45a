// kavrate import and export as programs over a location table with what real location data
// holds: zip codes whose records give no state (military mail's lines with empty fields), and
// names a spreadsheet would take for formulas. Neither crashes; every CSV export neutralises the
// formulas and reads back in without a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using nlohmann::json;

class KavrateOddLocationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = std::make_unique<TempDir>();
    kav::test::write_file(base_->file("ZCT1.DAT"),
                          "90210|CA|6037|=1+1|+SUM(1+1)\r\n"
                          "90211|CA|6037|@cmd|-2+3\r\n"
                          "34001||||\r\n"
                          "34002|||FPO AA|\r\n");
    for (char n = '2'; n <= '8'; ++n)
      kav::test::write_file(base_->file(std::string("ZCT") + n + ".DAT"), "");
    kav::test::demofiles::make_demo_databases(base_->path(), {{"CA", "7.25"}});
  }
  static void TearDownTestSuite() { base_.reset(); }
  void SetUp() override { kav::test::copy_databases(base_->path(), dir_.path()); }

  RunResult kavrate(std::vector<std::string> args) {
    return kav::test::run_kavrate(dir_, std::move(args));
  }
  std::string file(const std::string& name, const std::string& text) {
    kav::test::write_file(dir_.file(name), text);
    return name;
  }
  std::vector<std::string> rates() {
    return SqlFile(dir_.file("TAX.DBZ"))
        .lines("SELECT rtrim(ZipCode), rtrim(TaxNum) FROM TAXinfo ORDER BY 1");
  }
  // The import's findings as "line zip check: detail" ("-" for what a finding lacks) and its
  // notes.
  std::vector<std::string> import_report(const std::string& name, int status,
                                         const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"--format", "json", "import", name};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, status) << run.err;
    std::vector<std::string> lines;
    const json report = json::parse(run.out);
    for (const auto& row : report["rows"]) {
      const auto text = [](const json& cell) {
        return cell.is_null() ? std::string("-") : cell.get<std::string>();
      };
      lines.push_back(text(row["line"]) + " " + text(row["zip"]) + " " + text(row["check"]) + ": " +
                      text(row["detail"]));
    }
    for (const auto& note : report["notes"]) lines.push_back(note.get<std::string>());
    return lines;
  }
  // Gives the zip codes without a state their rates by a row of any state each: they take
  // their prefix's state (340: AA), all of whose zip codes change, which needs review.
  void rate_the_stateless() {
    const auto report =
        import_report(file("fpo.csv", "zip,state,city,county,rate\n34001,,,,5\n34002,,,,5\n"), 0,
                      {"--accept-review"});
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "- - review: AA: 2 of 2 zip codes change, more than 5 percent");
    EXPECT_EQ(report.back(), "batch 2");
  }

  static std::unique_ptr<TempDir> base_;
  TempDir dir_;
};

std::unique_ptr<TempDir> KavrateOddLocationsTest::base_;

TEST_F(KavrateOddLocationsTest, ImportOfZipCodesWithoutAState) {
  rate_the_stateless();
  EXPECT_EQ(rates(), (std::vector<std::string>{"34001|5.0000", "34002|5.0000", "90210|7.2500",
                                               "90211|7.2500"}));
  // A row naming the prefix's state is taken; one naming another state is refused with its line.
  const auto report = import_report(file("aa.csv",
                                         "State,ZipCode,TaxRegionName,EstimatedCombinedRate\n"
                                         "AA,34001,FPO,0.06\n"
                                         "CA,34002,FPO,0.07\n"),
                                    0, {"--accept-review", "--skip-bad-rows"});
  EXPECT_NE(std::find(report.begin(), report.end(),
                      "3 - refused: zip code 34002 lies in AA (its prefix 340), not in CA"),
            report.end())
      << testing::PrintToString(report);
  EXPECT_EQ(rates(), (std::vector<std::string>{"34001|6.0000", "34002|5.0000", "90210|7.2500",
                                               "90211|7.2500"}));
}

struct ExportCase {
  std::string format;
  std::vector<std::string> lines;  // lines the export holds
};

TEST_F(KavrateOddLocationsTest, ExportsNeutraliseFormulasAndReadBackWithoutAChange) {
  rate_the_stateless();
  const auto before = rates();
  const std::vector<ExportCase> cases = {
      {"csv",
       {"34001,AA,,,5.0000", "34002,AA,FPO AA,,5.0000", "90210,CA,'=1+1,'+SUM(1+1),7.2500",
        "90211,CA,'@cmd,'-2+3,7.2500"}},
      {"woocommerce",
       {"US,AA,34001,,5.0000,Sales Tax,1,0,1,", "US,AA,34002,FPO AA,5.0000,Sales Tax,1,0,1,",
        "US,CA,90210,'=1+1,7.2500,Sales Tax,1,0,1,", "US,CA,90211,'@cmd,7.2500,Sales Tax,1,0,1,"}},
      {"magento",
       {R"("US-AA-34001-Rate 1","US","AA","34001","5.0000","","","")",
        R"("US-CA-90211-Rate 1","US","CA","90211","7.2500","","","")"}},
  };
  int batch = 2;
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.format);
    // WooCommerce's cities too, so that their formulas are seen neutralised.
    const RunResult exported = kavrate({"export", "--with-city", "--format", c.format});
    ASSERT_EQ(exported.status, 0) << exported.err;
    for (const std::string& line : c.lines)
      EXPECT_NE(exported.out.find("\n" + line + "\n"), std::string::npos) << exported.out;
    const auto report = import_report(file(c.format + ".csv", exported.out), 0);
    // No findings: the count's note, then the batch's.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report.back(), "batch " + std::to_string(++batch));
    EXPECT_EQ(report.front(),
              "4 rows read (" + c.format + "): 0 zip codes changed, 4 unchanged, 0 added");
    EXPECT_EQ(rates(), before);
  }
}

TEST_F(KavrateOddLocationsTest, RawCellsAreWrittenAsTheyAre) {
  const RunResult raw = kavrate({"export", "--raw-cells", "--state", "CA"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(raw.out,
            "zip,state,city,county,rate\n"
            "90210,CA,=1+1,+SUM(1+1),7.2500\n"
            "90211,CA,@cmd,-2+3,7.2500\n");
  const RunResult woo = kavrate({"export", "--format", "woocommerce", "--with-city", "--raw-cells",
                                 "--tax-name", "=HYPERLINK(\"x\")", "--state", "CA"});
  ASSERT_EQ(woo.status, 0) << woo.err;
  EXPECT_NE(woo.out.find("\nUS,CA,90210,=1+1,7.2500,\"=HYPERLINK(\"\"x\"\")\",1,0,1,\n"),
            std::string::npos)
      << woo.out;
  const RunResult neutralised = kavrate({"export", "--format", "woocommerce", "--with-city",
                                         "--tax-name", "=HYPERLINK(\"x\")", "--state", "CA"});
  EXPECT_NE(neutralised.out.find("\nUS,CA,90210,'=1+1,7.2500,\"'=HYPERLINK(\"\"x\"\")\",1,0,1,\n"),
            std::string::npos)
      << neutralised.out;
}

}  // namespace
