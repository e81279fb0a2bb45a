// kavrate over locations whose names are not ASCII ("Doña Ana", "Peñasco"): what it shows of a
// pass, of the places a zip code shares and of the journal is UTF-8, and the journal holds each
// name once in UTF-8, never turned twice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using nlohmann::json;

constexpr char kCounty[] =
    "Do\xc3\xb1"
    "a Ana";
constexpr char kOther[] =
    "Pe\xc3\xb1"
    "asco";

class KavrateAccentedNamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = std::make_unique<TempDir>();
    const std::string county = kCounty;
    kav::test::write_file(
        base_->file("ZCT1.DAT"),
        "88001|NM|35013|Las Cruces|" + county + "\r\n" + "88002|NM|35013|M\xc3\xa9silla|" + county +
            "\r\n" + "88005|NM|35013|X|" + county + "\r\n" + "88005|NM|35099|X|" + kOther + "\r\n");
    for (char n = '2'; n <= '8'; ++n)
      kav::test::write_file(base_->file(std::string("ZCT") + n + ".DAT"), "");
    kav::test::demofiles::make_demo_databases(base_->path(), {{"NM", "6"}});
  }
  static void TearDownTestSuite() { base_.reset(); }
  void SetUp() override { kav::test::copy_databases(base_->path(), dir_.path()); }

  json kavrate_json(std::vector<std::string> args, int status) {
    args.insert(args.begin(), {"--format", "json"});
    const RunResult run = kav::test::run_kavrate(dir_, args);
    EXPECT_EQ(run.status, status) << run.err;
    return json::parse(run.out);
  }

  static std::unique_ptr<TempDir> base_;
  TempDir dir_;
};

std::unique_ptr<TempDir> KavrateAccentedNamesTest::base_;

TEST_F(KavrateAccentedNamesTest, APassAndItsSharedPlacesAreShownInUtf8) {
  const json preview = kavrate_json({"preview", "county", "NM", kCounty, "+1"}, 3);
  ASSERT_EQ(preview["rows"].size(), 3u);
  EXPECT_EQ(preview["rows"][2]["zip"], "88005");
  EXPECT_EQ(preview["rows"][2]["old_rate"], "6.0000");
  EXPECT_EQ(preview["rows"][2]["shared"], std::string(kOther) + ", NM");
  EXPECT_EQ(preview["notes"].back(), "shared: 88005 also lies in " + std::string(kOther) + ", NM");

  const json left_out =
      kavrate_json({"preview", "--skip-shared", "county", "NM", kCounty, "+1"}, 0);
  ASSERT_EQ(left_out["rows"].size(), 2u);
  EXPECT_EQ(left_out["notes"].back(),
            "left out: 88005 also lies in " + std::string(kOther) + ", NM");

  const json report = kavrate_json({"report", "--state", "NM"}, 0);
  ASSERT_EQ(report["rows"].size(), 2u);
  EXPECT_EQ(report["rows"][0]["county"], kCounty);
  EXPECT_EQ(report["rows"][1]["county"], kOther);
}

TEST_F(KavrateAccentedNamesTest, AnImportsSharedPlacesAreShownInUtf8) {
  const std::string table = "zip,state,city,county,rate\n88001,NM,,,7\n88005,NM,,,7.5\n";
  const std::string shared = "counties " + std::string(kCounty) + ", " + kOther;
  RunResult run = kav::test::run_kavrate(dir_, {"import", "--dry-run", "-"}, table);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out,
            "zip    state  old_rate  new_rate  shared\n"
            "88001  NM     6.0000    7.0000    -\n"
            "88005  NM     6.0000    7.5000    " +
                shared + "\n");
  run = kav::test::run_kavrate(dir_, {"--format", "json", "import", "--accept-review", "-"}, table);
  EXPECT_EQ(run.status, 0) << run.err;
  const json rows = json::parse(run.out)["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0]["shared"].is_null());
  EXPECT_EQ(rows[1]["shared"], shared);
}

TEST_F(KavrateAccentedNamesTest, TheJournalHoldsNamesOnceInUtf8AndShowsThemSo) {
  const json change = kavrate_json(
      {"change", "--yes", "--accept-review", "--skip-shared", "city", "NM", "M\xc3\xa9silla", "30"},
      0);
  const std::int64_t batch = change["batch"].get<std::int64_t>();
  const std::string target = "NM M\xc3\xa9silla";

  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ"))
                .value("SELECT hex(target) FROM TAXbatch WHERE id = ?1", {std::to_string(batch)}),
            "4E4D204DC3A973696C6C61");
  const json batches = kavrate_json({"history"}, 0);
  EXPECT_EQ(batches["rows"][0]["target"], target);
  const json rows = kavrate_json({"history", "--batch", std::to_string(batch)}, 0);
  ASSERT_EQ(rows["rows"].size(), 1u);
  EXPECT_EQ(rows["rows"][0]["zip"], "88002");
  EXPECT_EQ(rows["rows"][0]["new_rate"], "30.0000");
  EXPECT_NE(rows["notes"][0].get<std::string>().find(target), std::string::npos);
  const json zip = kavrate_json({"history", "--zip", "88002"}, 0);
  EXPECT_EQ(zip["rows"][0]["target"], target);

  const json undo = kavrate_json({"undo", "--yes", "--accept-review", std::to_string(batch)}, 0);
  ASSERT_EQ(undo["rows"].size(), 1u);
  EXPECT_EQ(undo["rows"][0]["rate_now"], "30.0000");
  EXPECT_EQ(undo["rows"][0]["put_back"], "6.0000");
}

}  // namespace
