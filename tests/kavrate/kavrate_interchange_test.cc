// kavrate import and export run as programs over the sample's databases: each import is one
// batch that undo takes back, a dry run writes nothing, refused rows and a review hold the
// import back with their statuses, and every export reads back in without a change.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using nlohmann::json;

using StateRates = kav::test::demofiles::StateRates;

StateRates sample_state_rates() {
  return kav::test::demofiles::read_state_rates(STATE_RATES_CSV);
}

std::vector<std::string> dump(const std::string& tax_file) {
  return SqlFile(tax_file).lines(
      "SELECT ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo ORDER BY ZipCode, TaxNum");
}

// The vendor table of the state rates for the zip codes of the location table.
std::string vendor_table(const std::string& location_file, const StateRates& rates) {
  std::vector<std::pair<std::string, std::string>> zip_states;
  for (const auto& row : SqlFile(location_file)
                             .rows("SELECT DISTINCT rtrim(ZipCode), rtrim(State) FROM KAVinfo "
                                   "ORDER BY 1"))
    zip_states.emplace_back(row[0], row[1]);
  return kav::test::demofiles::vendor_table(zip_states, rates);
}

class KavrateInterchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { databases_.make({{"TX", "6.25"}, {"CT", "6.35"}}); }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override { databases_.copy_to(dir_); }

  RunResult kavrate(std::vector<std::string> args, const std::string& input = "") {
    return kav::test::run_kavrate(dir_, std::move(args), input);
  }
  // An import with its findings and notes as JSON.
  json import_json(std::vector<std::string> args, int status) {
    args.insert(args.begin(), {"--format", "json", "import"});
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, status) << run.err;
    return json::parse(run.out);
  }
  std::string file(const std::string& name, const std::string& text) {
    kav::test::write_file(dir_.file(name), text);
    return name;
  }
  std::string tax_bytes() { return kav::test::read_file(dir_.file("TAX.DBZ")); }
  std::vector<std::string> tax_dump() { return dump(dir_.file("TAX.DBZ")); }

  static kav::test::demofiles::SuiteDatabases databases_;
  TempDir dir_;
};

kav::test::demofiles::SuiteDatabases KavrateInterchangeTest::databases_;

std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> notes_of(const json& report) {
  return report["notes"].get<std::vector<std::string>>();
}

// Each finding as "line zip check: detail", "-" for what it lacks.
std::vector<std::string> findings_of(const json& report) {
  std::vector<std::string> findings;
  for (const auto& row : report["findings"]) {
    const auto text = [](const json& cell) {
      if (cell.is_number()) return std::to_string(cell.get<std::int64_t>());
      return cell.is_null() ? std::string("-") : cell.get<std::string>();
    };
    findings.push_back(text(row["line"]) + " " + text(row["zip"]) + " " + text(row["check"]) +
                       ": " + text(row["detail"]));
  }
  return findings;
}

// The demo's TAX.DBZ, whole-state changes for every state with a rate, and an import of the
// vendor table a script makes of the same rates give the same tax table.
TEST_F(KavrateInterchangeTest, VendorTableOfTheStateRatesGivesTheDemoTaxTable) {
  TempDir demo;
  kav::test::copy_zct_set(SAMPLE_DATA_DIR, demo.path());
  kav::test::demofiles::make_demo_databases(demo.path(), sample_state_rates());

  TempDir fresh;
  kav::test::copy_zct_set(SAMPLE_DATA_DIR, fresh.path());
  kav::test::demofiles::make_demo_databases(fresh.path(), {});
  kav::test::write_file(fresh.file("vendor.csv"),
                        vendor_table(fresh.file("KAV.DBZ"), sample_state_rates()));
  const RunResult run = kav::test::run_kavrate(fresh, {"import", "--accept-review", "vendor.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(" rows read (vendor-zip5): 0 zip codes changed, 0 unchanged, "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\nbatch 1\n"), std::string::npos) << run.err;
  EXPECT_EQ(dump(fresh.file("TAX.DBZ")), dump(demo.file("TAX.DBZ")));
}

TEST_F(KavrateInterchangeTest, ExportsReadBackWithoutAChange) {
  const auto before = tax_dump();
  int batch = std::stoi(SqlFile(dir_.file("TAX.DBZ")).value("SELECT max(id) FROM TAXbatch"));
  for (const std::string format : {"csv", "woocommerce", "magento"}) {
    SCOPED_TRACE(format);
    const RunResult exported = kavrate({"export", "--format", format, "--output", format + ".txt"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(exported.err, "2,828 zip codes written to " + format + ".txt\n");
    const RunResult imported = kavrate({"import", format + ".txt"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    // Redirected: no progress bar, and no zip code changes.
    EXPECT_EQ(imported.err.find('\r'), std::string::npos);
    EXPECT_EQ(imported.out, "");
    EXPECT_NE(imported.err.find("(" + format + "): 0 zip codes changed, "), std::string::npos)
        << imported.err;
    // On record as an empty batch of its own.
    EXPECT_NE(imported.err.find(" unchanged, 0 added\nbatch " + std::to_string(++batch) + "\n"),
              std::string::npos)
        << imported.err;
    EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ"))
                  .value("SELECT count FROM TAXbatch WHERE id = " + std::to_string(batch)),
              "0");
    EXPECT_EQ(tax_dump(), before);
  }
}

// Standard output holds exactly the export, whatever the format; nothing else is written.
TEST_F(KavrateInterchangeTest, ExportToStandardOutput) {
  const RunResult csv = kavrate({"export", "--state", "CT"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n', 27) + 1),
            "zip,state,city,county,rate\n06001,CT,Avon,Hartford,6.3500\n");
  const auto lines = std::count(csv.out.begin(), csv.out.end(), '\n');
  EXPECT_EQ(std::to_string(lines - 1),
            SqlFile(dir_.file("KAV.DBZ"))
                .value("SELECT count(DISTINCT ZipCode) FROM KAVinfo WHERE State = 'CT'"));

  const RunResult woo = kavrate({"export", "--format", "woocommerce", "--state", "tx", "--tax-name",
                                 "TX Tax", "--shipping", "0"});
  ASSERT_EQ(woo.status, 0) << woo.err;
  EXPECT_NE(woo.out.find("\nUS,TX,75001,,6.2500,TX Tax,1,0,0,\n"), std::string::npos);

  const RunResult js = kavrate({"export", "--format", "json", "--state", "CT"});
  ASSERT_EQ(js.status, 0) << js.err;
  const json rows = json::parse(js.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], json::parse(R"({"zip":"06001","state":"CT","city":"Avon",)"
                                 R"("county":"Hartford","rate":"6.3500"})"));
}

TEST_F(KavrateInterchangeTest, ExportOfNothingAndBadOptions) {
  const RunResult none = kavrate({"export", "--state", "ZZ"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "kavrate export: no zip code with a rate in the states given\n");
  EXPECT_EQ(kavrate({"export", "--format", "vendor-zip5"}).status, 2);
  EXPECT_EQ(kavrate({"export", "--state", "TEX"}).status, 2);
  EXPECT_EQ(kavrate({"export", "--shipping", "2"}).status, 2);
}

// An export that finds no row fails without putting an empty file in place of a good one.
TEST_F(KavrateInterchangeTest, ExportOfNothingKeepsTheOutputFile) {
  kav::test::write_file(dir_.file("out.csv"), "zip,state,city,county,rate\n06001,CT,,,6.35\n");
  const RunResult none = kavrate({"export", "--state", "ZZ", "--output", "out.csv"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "kavrate export: no zip code with a rate in the states given\n");
  EXPECT_EQ(kav::test::read_file(dir_.file("out.csv")),
            "zip,state,city,county,rate\n06001,CT,,,6.35\n");
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"KAV.DBZ", "TAX.DBZ", "out.csv"}));
}

// A failed export leaves whatever stood under the final name, and no temporary file.
TEST_F(KavrateInterchangeTest, FailedExportLeavesNoHalfFile) {
  kav::test::write_file(dir_.file("rates.csv"), "kept\n");
  const RunResult into_directory = kavrate({"export", "--output", "."});
  EXPECT_EQ(into_directory.status, 255);
  const RunResult missing = kavrate({"export", "--output", "no/such/dir/rates.csv"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(kav::test::read_file(dir_.file("rates.csv")), "kept\n");
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"KAV.DBZ", "TAX.DBZ", "rates.csv"}));
}

// One batch; undo puts the tax table back byte for byte in every field, added records removed.
TEST_F(KavrateInterchangeTest, ImportIsOneBatchThatUndoTakesBack) {
  const auto before = tax_dump();
  const std::string table =
      file("shop.csv",
           "\xEF\xBB\xBF"
           "Country Code,State Code,ZIP/Postcode,City,Rate %,Tax Name,Priority,Compound,"
           "Shipping,Tax Class\r\n"
           "US,CT,06001;06002,,6.5,State,1,0,1,\r\n"
           "US,CT,06001,,0.25,City,2,0,1,\r\n"
           "US,NY,10001...10003,,8.875,NY,1,0,1,\r\n");
  const json report = import_json({"--accept-review", table}, 0);
  const auto notes = notes_of(report);
  ASSERT_EQ(notes.size(), 2u) << report.dump();
  EXPECT_EQ(notes[0], "3 rows read (woocommerce): 2 zip codes changed, 0 unchanged, 3 added");
  EXPECT_EQ(notes[1], "batch 3");
  const auto rates = SqlFile(dir_.file("TAX.DBZ"))
                         .lines(
                             "SELECT ZipCode, TaxNum FROM TAXinfo WHERE ZipCode IN "
                             "('06001','06002','10001','10002','10003') ORDER BY 1");
  EXPECT_EQ(rates, (std::vector<std::string>{"06001|6.7500", "06002|6.5000", "10001|8.8750",
                                             "10002|8.8750", "10003|8.8750"}));
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ")).value("SELECT count(*) FROM TAXchange WHERE batch = 3"),
            "5");

  const RunResult undo = kavrate({"undo", "3"});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(tax_dump(), before);
}

// A dry run shows what the import would say and leaves the file's bytes as they were.
TEST_F(KavrateInterchangeTest, DryRunWritesNothing) {
  const std::string table =
      file("ct.csv", "zip,state,city,county,rate\n06001,CT,,,7\n99999,,,,5\n");
  const auto before = tax_bytes();
  const json dry = import_json({"--dry-run", "--accept-review", table}, 0);
  EXPECT_EQ(tax_bytes(), before);
  const json real = import_json({"--accept-review", table}, 0);
  auto dry_notes = notes_of(dry), real_notes = notes_of(real);
  EXPECT_EQ(dry_notes.back(), "dry run, nothing written");
  EXPECT_EQ(real_notes.back(), "batch 3");
  dry_notes.pop_back();
  real_notes.pop_back();
  EXPECT_EQ(dry_notes, real_notes);
  EXPECT_EQ(dry["rows"], real["rows"]);
  EXPECT_EQ(findings_of(real),
            (std::vector<std::string>{"- 99999 not in the location table: imported"}));
}

struct HeldCase {
  std::string name;
  std::string table;
  std::vector<std::string> options;
  int status;
  bool written;
  std::vector<std::string> findings;
  std::string last_note;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << c.name;
}

class ImportHeld : public KavrateInterchangeTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(ImportHeld, WritesOnlyWhenAllowed) {
  const HeldCase& c = GetParam();
  const auto before = tax_bytes();
  std::vector<std::string> args = c.options;
  args.push_back(file("table.csv", c.table));
  const json report = import_json(args, c.status);
  EXPECT_EQ(findings_of(report), c.findings);
  EXPECT_EQ(notes_of(report).back(), c.last_note);
  EXPECT_EQ(tax_bytes() != before, c.written);
}

const std::string kVendor =
    "State,ZipCode,TaxRegionName,TaxRegionCode,CombinedRate,StateRate,CountyRate,CityRate,"
    "SpecialRate\n";
const std::string kWoo =
    "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,Shipping,"
    "Tax class\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportHeld,
    testing::Values(
        HeldCase{
            "refused rows with their lines",
            kWoo + "US,CT,06001,,6.5,T,1,0,1,\nUS,CT,06002,,6.5,T,1,1,1,\nCA,ON,K1A,,13,"
                   "HST,1,0,1,\nUS,CT,06003,,21,T,1,0,1,\nUS,CT,06004\n",
            {},
            1,
            false,
            {"3 - refused: compound rates are not kept", "4 - refused: country \"CA\" is not US",
             "5 - refused: rate \"21\" lies outside 0 to 20 percent",
             "6 - refused: 3 columns where the format needs 10 columns"},
            "4 rows refused: nothing imported (--skip-bad-rows imports the other rows)"},
        HeldCase{"refused rows skipped",
                 kVendor + "CT,06001,A,,0.0650,,,,\nCT,06002,A,,abc,,,,\n",
                 {"--skip-bad-rows"},
                 0,
                 true,
                 {"3 - refused: rate \"abc\" is not a number"},
                 "batch 3"},
        HeldCase{"a move of more than 3 points",
                 kVendor + "CT,6001,A,,0.1,,,,\n",
                 {},
                 3,
                 false,
                 {"- 06001 review: 6.3500 to 10.0000 moves more than 3 points"},
                 "needs review: nothing imported (--accept-review imports it)"},
        HeldCase{"a review accepted",
                 kVendor + "CT,6001,A,,0.1,,,,\n",
                 {"--accept-review"},
                 0,
                 true,
                 {"- 06001 review: 6.3500 to 10.0000 moves more than 3 points"},
                 "batch 3"},
        HeldCase{"a dry run still needs its review",
                 kVendor + "CT,6001,A,,0.1,,,,\n",
                 {"--dry-run"},
                 3,
                 false,
                 {"- 06001 review: 6.3500 to 10.0000 moves more than 3 points"},
                 "needs review: nothing imported (--accept-review imports it)"},
        HeldCase{"a zip code of another state",
                 kVendor + "NY,06001,A,,0.0635,,,,\nCT,06002,A,,0.0635,,,,\n",
                 {},
                 1,
                 false,
                 {"2 - refused: zip code 06001 lies in CT (the location table), not in NY"},
                 "1 row refused: nothing imported (--skip-bad-rows imports the other rows)"},
        HeldCase{"two rates",
                 kVendor + "CT,06002,A,,0.0635,,,,\nCT,06002,A,,0.064,,,,\n",
                 {},
                 3,
                 false,
                 {"2 06002 two rates: 6.3500 on line 2, 6.4000 on line 3; not imported"},
                 "needs review: nothing imported (--accept-review imports it)"},
        HeldCase{"two rates accepted",
                 kVendor + "CT,06002,A,,0.0635,,,,\nCT,06002,A,,0.064,,,,\n",
                 {"--accept-review"},
                 0,
                 true,  // its empty batch
                 {"2 06002 two rates: 6.3500 on line 2, 6.4000 on line 3; not imported"},
                 "batch 3"}));

// A wildcard over a share of a state above 5 percent holds the import for review.
TEST_F(KavrateInterchangeTest, StateShareNeedsReview) {
  SqlFile locations(dir_.file("KAV.DBZ"));
  const std::string changing = locations.value(
      "SELECT count(DISTINCT ZipCode) FROM KAVinfo WHERE State = 'TX' AND ZipCode LIKE '75%'");
  const std::string in_state =
      locations.value("SELECT count(DISTINCT ZipCode) FROM KAVinfo WHERE State = 'TX'");
  ASSERT_GT(std::stoi(changing) * 100, 5 * std::stoi(in_state));
  const auto before = tax_bytes();
  const json report = import_json({file("tx.csv", kWoo + "US,TX,75*,,6.5,T,1,0,1,\n")}, 3);
  // Counts in JSON are plain digits, as a program reads them.
  EXPECT_EQ(findings_of(report),
            std::vector<std::string>{"- - review: TX: " + changing + " of " + in_state +
                                     " zip codes change, more than 5 percent"});
  EXPECT_EQ(tax_bytes(), before);
}

TEST_F(KavrateInterchangeTest, FilesThatAreNotRateTables) {
  const RunResult missing = kavrate({"import", "missing.csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kavrate import: cannot read missing.csv: No such file or directory\n");
  std::filesystem::create_directory(dir_.file("folder"));
  std::filesystem::create_directory_symlink("folder", dir_.file("link"));
  for (const std::string name : {"folder", "link"}) {
    const RunResult folder = kavrate({"import", name});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "kavrate import: cannot read " + name + ": Is a directory\n");
  }
  const RunResult unknown = kavrate({"import", file("rates.csv", "state,rate_percent\nCA,8.25\n")});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err,
            "kavrate import: rates.csv: The header line fits none of the formats vendor-zip5, "
            "woocommerce, magento, csv\n");
  const RunResult wrong =
      kavrate({"import", "--format", "magento", file("ours.csv", "zip,state,city,county,rate\n")});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err,
            "kavrate import: ours.csv: The header line lacks these magento columns: Country, "
            "Zip/Post Code\n");
  EXPECT_EQ(kavrate({"import", "--format", "json", "ours.csv"}).status, 2);
  EXPECT_EQ(kavrate({"import"}).status, 2);
}

// Bytes of every value after a header line: rows refused or read, never a crash, and with
// refused rows nothing written.
TEST_F(KavrateInterchangeTest, HostileBytesAreRefusedNotCrashedOn) {
  std::mt19937 random(20261224);
  for (const std::string& header : {kVendor, kWoo, std::string("zip,state,city,county,rate\n")}) {
    std::string bytes = header;
    for (int i = 0; i < 200'000; ++i) {
      const auto byte = static_cast<char>(random() % 256);
      bytes += byte;
      // Line ends and separators often enough for many short rows.
      if (random() % 16 == 0) bytes += (random() % 2 == 0) ? '\n' : ',';
    }
    const auto before = tax_bytes();
    const RunResult run = kavrate({"import", file("noise.csv", bytes)});
    EXPECT_TRUE(run.status == 1 || run.status == 0 || run.status == 3) << run.status << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    if (run.status != 0) {
      EXPECT_EQ(tax_bytes(), before);
    }
  }
}

TEST_F(KavrateInterchangeTest, ImportFromStandardInput) {
  const RunResult run =
      kavrate({"import", "--accept-review", "-"}, "zip,state,city,county,rate\n06001,CT,,,7\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "1 row read (csv): 1 zip code changed, 0 unchanged, 0 added\nbatch 3\n");
  EXPECT_EQ(run.out,
            "zip    state  old_rate  new_rate  shared\n"
            "06001  CT     6.3500    7.0000    -\n");
  EXPECT_EQ(SqlFile(dir_.file("TAX.DBZ")).value("SELECT target FROM TAXbatch WHERE id = 3"),
            "standard input");
}

// What a rate keeper found, each now refused, held for review or shown: the command, its status,
// what standard output and standard error hold, and whether the tax table may change.
struct FindingCase {
  std::string name;
  std::string setup;  // SQL run on TAX.DBZ first
  std::string table;  // table.csv when not empty
  std::vector<std::string> args;
  int status;
  std::string out;  // a part of standard output
  std::string err;  // a part of standard error
  bool written;
};

void PrintTo(const FindingCase& c, std::ostream* os) {
  *os << c.name;
}

class Findings : public KavrateInterchangeTest, public testing::WithParamInterface<FindingCase> {};

TEST_P(Findings, RefusedHeldOrShown) {
  const FindingCase& c = GetParam();
  if (!c.setup.empty()) SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).run(c.setup);
  if (!c.table.empty()) file("table.csv", c.table);
  const auto before = tax_bytes();
  const RunResult run = kavrate(c.args);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  if (c.out.empty()) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(tax_bytes() != before, c.written);
}

const std::string kNegativeCt =
    "UPDATE TAXinfo SET TaxNum = '-96.0000' WHERE ZipCode IN ('06001', '06002')";
const std::string kMagento =
    "Code,Country,State,Zip/Post Code,Rate,Zip/Post is Range,Range From,Range To\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Findings,
    testing::Values(
        FindingCase{"an export of rates its import refuses",
                    kNegativeCt,
                    {},
                    {"export", "--state", "CT"},
                    3,
                    {},
                    "kavrate export: 06001: rate -96.0000 lies outside 0 to 20 percent\n"
                    "kavrate export: 06002: rate -96.0000 lies outside 0 to 20 percent\n"
                    "kavrate export: needs review: 2 rows an import would refuse; nothing written "
                    "(--accept-review writes them)\n",
                    false},
        FindingCase{"an export of rates its import refuses, in every format",
                    kNegativeCt,
                    {},
                    {"export", "--format", "magento", "--output", "out.csv"},
                    3,
                    {},
                    "06002: rate -96.0000 lies outside 0 to 20 percent\n",
                    false},
        FindingCase{"an export of rates its import refuses, accepted",
                    kNegativeCt,
                    {},
                    {"export", "--state", "CT", "--accept-review"},
                    0,
                    "\n06001,CT,Avon,Hartford,-96.0000\n",
                    "kavrate export: 2 rows an import would refuse, written as asked\n",
                    false},
        FindingCase{"an export of a zip code of no state",
                    "UPDATE TAXinfo SET ZipCode = '00012' WHERE ZipCode = '06001'",
                    {},
                    {"export"},
                    3,
                    {},
                    "kavrate export: 00012: zip code 00012 is in neither the location table nor "
                    "any state's zip-code prefixes\n"
                    "kavrate export: needs review: 1 row an import would refuse; nothing written "
                    "(--accept-review writes them)\n",
                    false},
        FindingCase{
            "an import that leaves out zip codes of two rates",
            {},
            kMagento + "A,US,CT,*,6.35,,,\nB,US,CT,061*,6.5,,,\nC,US,CT,,7,1,06001,06003\n",
            {"import", "table.csv"},
            3,
            {},
            "\nline 2: 06103: two rates: 6.3500 on line 2, 6.5000 on line 3; not imported\n",
            false},
        FindingCase{"leading zeros of another state",
                    {},
                    kVendor + "CA,9021,A,,0.08,,,,\n",
                    {"import", "table.csv"},
                    1,
                    {},
                    "line 2: refused: zip code 09021 (its leading zeros put back) lies in AE (its "
                    "prefix 090), not in CA",
                    false},
        FindingCase{"a zip code of no state",
                    {},
                    kVendor + "CT,00012,A,,0.08,,,,\n",
                    {"import", "table.csv"},
                    1,
                    {},
                    "line 2: refused: zip code 00012 is in neither the location table nor any "
                    "state's zip-code prefixes",
                    false},
        FindingCase{"WooCommerce's City left empty",
                    {},
                    {},
                    {"export", "--format", "woocommerce", "--state", "CT"},
                    0,
                    "\nUS,CT,06001,,6.3500,Sales Tax,1,0,1,\n",
                    {},
                    false},
        FindingCase{"WooCommerce's City when asked",
                    {},
                    {},
                    {"export", "--format", "woocommerce", "--state", "CT", "--with-city"},
                    0,
                    "\nUS,CT,06001,Avon,6.3500,Sales Tax,1,0,1,\n",
                    {},
                    false}));

// The zip codes an import leaves out are each listed; with the review accepted the others are
// written and those keep their rates.
TEST_F(KavrateInterchangeTest, ZipCodesOfTwoRatesAreListedAndKept) {
  SqlFile locations(dir_.file("KAV.DBZ"));
  const auto twice = locations.lines(
      "SELECT DISTINCT ZipCode FROM KAVinfo WHERE State = 'CT' AND (ZipCode LIKE '061%' OR "
      "ZipCode BETWEEN '06001' AND '06003') ORDER BY 1");
  ASSERT_GT(twice.size(), 10u);
  const std::string table = file(
      "ct.csv", kMagento + "A,US,CT,*,6.35,,,\nB,US,CT,061*,6.5,,,\nC,US,CT,,7,1,06001,06003\n");
  const auto before = tax_dump();
  const json held = import_json({table}, 3);
  std::vector<std::string> listed;
  for (const auto& row : held["findings"]) {
    EXPECT_EQ(row["check"], "two rates");
    listed.push_back(row["zip"].get<std::string>());
  }
  EXPECT_EQ(listed, twice);
  EXPECT_EQ(notes_of(held).back(), "needs review: nothing imported (--accept-review imports it)");
  EXPECT_EQ(tax_dump(), before);

  const json accepted = import_json({"--accept-review", table}, 0);
  EXPECT_EQ(accepted["findings"], held["findings"]);
  EXPECT_EQ(tax_dump(), before);  // every other CT zip code already has 6.35
}

// A zip code the location table lacks is imported under a prefix of the row's state and
// exported with that state.
TEST_F(KavrateInterchangeTest, AZipCodeOfAPrefixIsExportedWithItsState) {
  const json imported = import_json({file("ct.csv", kVendor + "CT,6999,A,,0.0635,,,,\n")}, 0);
  EXPECT_EQ(findings_of(imported),
            (std::vector<std::string>{"- 06999 not in the location table: imported"}));
  const RunResult csv = kavrate({"export", "--state", "CT"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("\n06999,CT,,,6.3500\n"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.err, "");
}

}  // namespace
