// kavrate report over the sample's databases, checked against the same figures worked out by
// SQL on the files with the test's own connection: per state, and per county of every state.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using nlohmann::json;

// The figures of one area as texts: zips, no_rate, lowest, median, highest, shared, pending,
// due; the rates as numbers with four decimals, "-" for none.
using Figures = std::vector<std::string>;
// By "STATE" or "STATE|COUNTY", upper case.
using FiguresByArea = std::map<std::string, Figures>;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string rate_figure(const std::string& text) {
  if (text.empty()) return "-";
  char out[32];
  std::snprintf(out, sizeof out, "%.4f", std::stod(text));
  return out;
}

// The location records with the area each counts in (?1: the state and county, else the state),
// each zip code's count of counties and whether it is in Fulton County, GA, or in TX, and the
// pending changes by the areas of the records their targets take in: temporary tables with
// indexes of their own, since the files' indexes are on the store's sort keys.
const char* const kAreaTables[] = {
    "CREATE TEMP TABLE loc AS SELECT DISTINCT ZipCode AS zip, upper(State) AS st, "
    "upper(County) AS county, upper(City) AS city, "
    "CASE WHEN ?1 THEN upper(State) || '|' || upper(County) ELSE upper(State) END AS area "
    "FROM KAVinfo",
    "CREATE INDEX temp.loc_zip ON loc(zip)",
    "CREATE TEMP TABLE zip_info AS SELECT zip, count(DISTINCT st || '|' || county) AS counties, "
    "max(st = 'GA' AND county = 'FULTON') AS fulton, max(st = 'TX') AS texas FROM loc "
    "GROUP BY zip",
    "CREATE INDEX temp.zip_info_zip ON zip_info(zip)",
    "CREATE TEMP TABLE area_zip AS SELECT DISTINCT area, zip FROM loc",
    "CREATE TEMP TABLE reach AS SELECT DISTINCT l.area, p.id, p.effective "
    "FROM tax.TAXpending AS p JOIN loc AS l ON l.st = upper(p.state) "
    "AND (p.target_kind = 'state' "
    "OR (p.target_kind IN ('county', 'county-at') AND l.county = upper(p.place)) "
    "OR (p.target_kind = 'city' AND l.city = upper(p.place))) "
    "WHERE p.status = 'pending'",
};

// Each area's figures; ?1 is added to the rate of every zip code in Fulton County, GA, and ?2
// to every one in TX, as the scheduled changes would at the end of a day. The median is the
// lower middle rate.
constexpr char kFigures[] = R"(
  WITH rated AS (
         SELECT t.ZipCode AS zip, CAST(t.TaxNum AS REAL) + ?1 * z.fulton + ?2 * z.texas AS rate
         FROM tax.TAXinfo AS t JOIN zip_info AS z ON z.zip = t.ZipCode
         WHERE trim(t.TaxNum) <> ''),
       ranked AS (
         SELECT a.area, r.rate, row_number() OVER (PARTITION BY a.area ORDER BY r.rate) AS n,
                count(*) OVER (PARTITION BY a.area) AS c
         FROM area_zip AS a JOIN rated AS r USING (zip)),
       median AS (SELECT area, rate FROM ranked WHERE n = (c + 1) / 2)
  SELECT a.area, count(*), sum(r.rate IS NULL), min(r.rate), m.rate, max(r.rate),
         sum(z.counties > 1),
         (SELECT count(*) FROM reach WHERE reach.area = a.area AND effective > '2050-01-01'),
         (SELECT count(*) FROM reach WHERE reach.area = a.area AND effective <= '2050-01-01')
  FROM area_zip AS a JOIN zip_info AS z USING (zip) LEFT JOIN rated AS r USING (zip)
       LEFT JOIN median AS m ON m.area = a.area
  GROUP BY a.area
)";

class KavrateReportTest : public ::testing::Test {
 protected:
  // The sample with every state's rate, two counties and a city changed since, and two
  // scheduled changes: one dated far ahead, one whose day has long come (the file edited as a
  // run that never came would leave it), so neither depends on the day the test runs.
  static void SetUpTestSuite() {
    base_ = std::make_unique<TempDir>();
    kav::test::make_sample_rates(
        *base_,
        {{"change", "--yes", "--accept-review", "county", "TX", "Harris", "+2"},
         {"change", "--yes", "--accept-review", "county", "NY", "Kings", "8.875"},
         {"change", "--yes", "--accept-review", "city", "GA", "Atlanta", "-1.5"},
         {"schedule", "--yes", "--accept-review", "--effective", "2099-01-01", "state", "TX", "+1"},
         {"schedule", "--yes", "--accept-review", "--effective", "2099-01-01", "county", "GA",
          "Fulton", "+1"}});
    SqlFile(base_->file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
        .run("UPDATE TAXpending SET effective = '2000-01-01' WHERE id = 2");
  }
  static void TearDownTestSuite() { base_.reset(); }

  static json report(std::vector<std::string> args, int status = 0) {
    args.insert(args.begin(), {"--format", "json", "report"});
    const RunResult run = kav::test::run_kavrate(*base_, args, "", kav::test::held_day());
    EXPECT_EQ(run.status, status) << run.err;
    return json::parse(run.out);
  }

  static FiguresByArea reported(const json& report) {
    FiguresByArea figures;
    for (const auto& row : report["rows"]) {
      std::string area = upper(row["state"]);
      if (row.contains("county")) area += "|" + upper(row["county"]);
      const auto rate = [&](const char* column) {
        return row[column].is_null() ? std::string("-") : rate_figure(row[column]);
      };
      figures[area] = {row["zips"],     row["no_rate"], rate("lowest"), rate("median"),
                       rate("highest"), row["shared"],  row["pending"], row["due"]};
    }
    return figures;
  }

  // The figures by SQL, with `fulton` and `texas` added to the rates there.
  static FiguresByArea by_sql(bool counties, int fulton = 0, int texas = 0) {
    SqlFile sql(base_->file("KAV.DBZ"));
    sql.run("ATTACH DATABASE '" + base_->file("TAX.DBZ") + "' AS tax");
    for (const char* statement : kAreaTables) sql.rows(statement, {counties ? "1" : "0"});
    FiguresByArea figures;
    for (const auto& row : sql.rows(kFigures, {std::to_string(fulton), std::to_string(texas)})) {
      figures[row[0]] = {
          row[1], row[2], rate_figure(row[3]), rate_figure(row[4]), rate_figure(row[5]), row[6],
          row[7], row[8]};
    }
    return figures;
  }

  static std::unique_ptr<TempDir> base_;
};

std::unique_ptr<TempDir> KavrateReportTest::base_;

TEST_F(KavrateReportTest, EveryStateMatchesTheFiguresWorkedOutBySql) {
  const FiguresByArea expected = by_sql(false);
  ASSERT_GT(expected.size(), 50u);
  EXPECT_EQ(reported(report({})), expected);
  // The changes made show: Harris County's rate is Texas's highest, Atlanta's Georgia's lowest;
  // the change long due and the one ahead are counted apart.
  EXPECT_EQ(expected.at("TX")[4], "8.2500");
  EXPECT_EQ(expected.at("GA")[2], "2.5000");
  EXPECT_EQ(expected.at("TX")[6], "1");
  EXPECT_EQ(expected.at("GA")[7], "1");
}

TEST_F(KavrateReportTest, EveryCountyOfEveryStateMatchesTheFiguresWorkedOutBySql) {
  const FiguresByArea expected = by_sql(true);
  FiguresByArea all;
  const json states = report({});
  for (const auto& row : states["rows"]) {
    const std::string state = row["state"];
    SCOPED_TRACE(state);
    const json counties = report({"--state", state});
    EXPECT_FALSE(counties["rows"].empty());
    all.merge(reported(counties));
  }
  EXPECT_EQ(all, expected);
}

TEST_F(KavrateReportTest, OnADayTheScheduledChangesDueByThenAreApplied) {
  // Both changes by 2099; only the long-due one by 2050.
  EXPECT_EQ(reported(report({"--on", "2099-01-01"})), by_sql(false, 1, 1));
  EXPECT_EQ(reported(report({"--on", "2050-01-01"})), by_sql(false, 1, 0));
  // Before every batch of the set-up no zip code had a rate: the journal takes them all back.
  const FiguresByArea before = reported(report({"--on", "1999-12-31"}));
  ASSERT_EQ(before.size(), by_sql(false).size());
  for (const auto& [state, figures] : before) {
    SCOPED_TRACE(state);
    EXPECT_EQ(figures[1], figures[0]);
    EXPECT_EQ(figures[3], "-");
  }
}

TEST_F(KavrateReportTest, AStateWithoutZipCodesIsNotFoundAndAWrongOneIsRefused) {
  const json none = report({"--state", "QQ"}, 1);
  EXPECT_TRUE(none["rows"].empty());
  EXPECT_EQ(none["notes"], json::array({"QQ: no zip codes"}));
  for (const auto& args : std::vector<std::vector<std::string>>{{"report", "--state", "TEX"},
                                                                {"report", "--on", "2027-02-30"}}) {
    EXPECT_EQ(kav::test::run_kavrate(*base_, args, "", kav::test::held_day()).status, 2);
  }
}

TEST_F(KavrateReportTest, TextAndCsvHoldTheSameRows) {
  const std::size_t states = report({})["rows"].size();
  const RunResult text =
      kav::test::run_kavrate(*base_, {"report", "--state", "DE"}, "", kav::test::held_day());
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
            "state  county      zips  no_rate  lowest  median  highest  shared  pending  due");
  const RunResult csv =
      kav::test::run_kavrate(*base_, {"--format", "csv", "report"}, "", kav::test::held_day());
  EXPECT_EQ(static_cast<std::size_t>(std::count(csv.out.begin(), csv.out.end(), '\n')), states + 1);
}

}  // namespace
