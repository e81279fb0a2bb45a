// The states' rate and boundary files made by hand for the tests that import them, and a folder
// of the sample's databases (Ohio at 5.50) where kavrate runs on a held day.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace kav::test::sst {

using nlohmann::json;

inline constexpr char kToday[] = "2027-03-15 12:00:00";

inline std::vector<std::string> on_held_day() {
  return kav::test::held_clock(kToday, {"TZ=UTC0"});
}

// A rate record of Ohio (FIPS 39) from the first of 2000 on.
inline std::string rate(const std::string& type, const std::string& code,
                        const std::string& fraction, const std::string& begins = "20000101",
                        const std::string& ends = "99991231") {
  return "39," + type + "," + code + "," + fraction + "," + fraction + ",0,0," + begins + "," +
         ends;
}

// The rates of Ohio, Franklin county (049), Columbus (18000) and special district 12.
inline std::vector<std::string> base_rates() {
  return {rate("45", "39", "0.05750"), rate("00", "049", "0.01250"), rate("01", "18000", "0.00500"),
          rate("26", "00012", "0.00250")};
}

struct Boundary {
  std::string kind = "Z";
  std::string zip_low = "43215";
  std::string ext_low;
  std::string zip_high = "43215";
  std::string ext_high;
  std::string indicator = "01";
  std::string county = "049";
  std::string place = "18000";
  std::vector<std::string> specials;  // special district codes of authority type 26
  std::string begins = "20000101";
  std::string ends = "99991231";
};

inline std::string boundary(const Boundary& b) {
  std::vector<std::string> fields(29);
  fields[0] = b.kind;
  fields[1] = b.begins;
  fields[2] = b.ends;
  fields[14] = "COLUMBUS";
  fields[17] = b.zip_low;
  fields[18] = b.ext_low;
  fields[19] = b.zip_high;
  fields[20] = b.ext_high;
  fields[22] = "39";
  fields[23] = b.indicator;
  fields[24] = b.county;
  fields[25] = b.place;
  for (const auto& code : b.specials) {
    fields.push_back("00");
    fields.push_back(code);
    fields.push_back("26");
  }
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
  return line;
}

inline std::string crlf(const std::vector<std::string>& lines, bool bom = false) {
  std::string text = bom ? "\xEF\xBB\xBF" : "";
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The parts of a lookup's JSON row as "kind rate" texts.
inline std::vector<std::string> parts_of(const json& row) {
  std::vector<std::string> parts;
  for (const auto& part : row.at("parts"))
    parts.push_back(part.at("kind").get<std::string>() + " " + part.at("rate").get<std::string>());
  return parts;
}

class JurisdictionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { databases_.make({{"OH", "5.5"}}, on_held_day()); }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override { databases_.copy_to(dir_); }

  RunResult kavrate(std::vector<std::string> args) {
    return kav::test::run_kavrate(dir_, std::move(args), "", on_held_day());
  }
  // kavrate on another day ("YYYY-MM-DD HH:MM:SS", UTC).
  RunResult kavrate_on(const std::string& moment, std::vector<std::string> args) {
    return kav::test::run_kavrate(dir_, std::move(args), "",
                                  kav::test::held_clock(moment, {"TZ=UTC0"}));
  }
  std::string file(const std::string& name, const std::string& text) {
    kav::test::write_file(dir_.file(name), text);
    return name;
  }
  // Both files imported, the boundary with its review accepted; the statuses expected of each.
  void import_both(const std::string& rates, const std::string& boundaries,
                   std::vector<std::string> more = {}) {
    const RunResult first = kavrate({"import", "--format", "sst-rate", file("r.csv", rates)});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    std::vector<std::string> args = {"import", "--format", "sst-boundary", "--accept-review",
                                     file("b.csv", boundaries)};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult second = kavrate(args);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
  }
  json lookup(std::vector<std::string> args) {
    args.insert(args.begin(), {"--format", "json", "lookup"});
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }
  std::string tax_rate(const std::string& zip) {
    return SqlFile(dir_.file("TAX.DBZ"))
        .lines("SELECT TaxNum FROM TAXinfo WHERE ZipCode = ?1", {zip})
        .at(0);
  }
  std::vector<std::string> tax_table() {
    return SqlFile(dir_.file("TAX.DBZ")).lines("SELECT rowid, * FROM TAXinfo ORDER BY rowid");
  }

  inline static kav::test::demofiles::SuiteDatabases databases_;
  TempDir dir_;
};

}  // namespace kav::test::sst
