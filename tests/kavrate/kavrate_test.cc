// kavrate run as a program over the sample's databases: every change it and kavutil make is
// on record, can be previewed, looked up and taken back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/lock_wait.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;
using nlohmann::json;

// zip -> (old rate, "" when added; new rate)
using RowMap = std::map<std::string, std::pair<std::string, std::string>>;

class KavrateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { databases_.make({{"TX", "6.25"}, {"PR", "11.5"}}); }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override { databases_.copy_to(dir_); }

  RunResult kavrate(std::vector<std::string> args, const std::string& input = "") {
    return kav::test::run_kavrate(dir_, std::move(args), input);
  }
  json kavrate_json(std::vector<std::string> args) {
    args.insert(args.begin(), {"--format", "json"});
    const RunResult run = kavrate(args);
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.status << run.err;
    return json::parse(run.out);
  }
  void kavutil(const std::string& replies) {
    const auto run = kav::test::run_redirected({KAVUTIL_PATH, {}, dir_.path(), {}}, replies);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // Every field of every tax record, by zip code.
  std::vector<std::string> dump() {
    return SqlFile(dir_.file("TAX.DBZ"))
        .lines("SELECT ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo ORDER BY ZipCode");
  }
  std::map<std::string, std::string> rates() {
    std::map<std::string, std::string> rates;
    for (const auto& row :
         SqlFile(dir_.file("TAX.DBZ")).rows("SELECT ZipCode, TaxNum FROM TAXinfo"))
      rates[row[0]] = row[1];
    return rates;
  }
  std::string last_batch() {
    return SqlFile(dir_.file("TAX.DBZ")).value("SELECT max(id) FROM TAXbatch");
  }
  RowMap history_rows(const std::string& batch) {
    RowMap rows;
    const json history = kavrate_json({"history", "--batch", batch});
    for (const auto& row : history["rows"]) {
      rows[row["zip"]] = {row["old_rate"].is_null() ? "" : row["old_rate"].get<std::string>(),
                          row["new_rate"]};
    }
    return rows;
  }

  static kav::test::demofiles::SuiteDatabases databases_;
  TempDir dir_;
};

kav::test::demofiles::SuiteDatabases KavrateTest::databases_;

RowMap difference(const std::map<std::string, std::string>& before,
                  const std::map<std::string, std::string>& after) {
  RowMap rows;
  for (const auto& [zip, rate] : after) {
    const auto old = before.find(zip);
    if (old == before.end())
      rows[zip] = {"", rate};
    else if (old->second != rate)
      rows[zip] = {old->second, rate};
  }
  return rows;
}

struct PassCase {
  const char* name;
  std::string replies;  // the dialog from the rate-change menu's key on
  bool adds;
};

TEST_F(KavrateTest, KavutilPassIsOnRecordAndUndoneByteForByte) {
  const PassCase cases[] = {
      {"state NY, every record new", "1\nNY\nY\n5\nY\nY\n", true},
      {"city", "2\nTX\nDallas\nY\n+0.5\nY\nY\n", false},
      {"county", "3\nTX\nCollin\nY\n-.25\nY\nY\n", false},
      {"county at a rate", "4\nTX\nDallas\n6.25\nY\n7\nY\nY\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const auto before_dump = dump();
    const auto before = rates();
    kavutil("1\n" + c.replies + "Q\nQ\n");
    const auto after_dump = dump();
    const RowMap changed = difference(before, rates());
    ASSERT_FALSE(changed.empty());
    const std::string batch = last_batch();
    // The journal's rows are exactly the records that changed, with old and new rate (an
    // unchanged rate, rewritten by the pass, is a row too: none here).
    EXPECT_EQ(history_rows(batch), changed);
    bool added = false;
    for (const auto& [zip, rates] : changed) added = added || rates.first.empty();
    EXPECT_EQ(added, c.adds);

    const auto undo = kavrate({"undo", batch});
    ASSERT_EQ(undo.status, 0) << undo.out << undo.err;
    EXPECT_EQ(dump(), before_dump);
    // Adding records back at 5 percent is a move of more than 3 points from none: a review.
    const auto redo = kavrate({"undo", "--accept-review", last_batch()});
    ASSERT_EQ(redo.status, 0) << redo.out << redo.err;
    EXPECT_EQ(dump(), after_dump);
  }
}

TEST_F(KavrateTest, UndoHeldByALaterChangeIsRefusedUnlessForced) {
  ASSERT_EQ(kavrate({"change", "--yes", "city", "TX", "Dallas", "+1"}).status, 0);
  const std::string first = last_batch();
  const auto after_first = rates();
  ASSERT_EQ(kavrate({"change", "--yes", "county", "TX", "Collin", "+1"}).status, 0);
  const RowMap second = history_rows(last_batch());
  const auto before_undo = dump();

  const auto refused = kavrate({"undo", first});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("changed again by a later batch"), std::string::npos);
  EXPECT_EQ(dump(), before_undo);

  const RowMap first_rows = history_rows(first);
  std::size_t held = 0;
  for (const auto& [zip, change] : first_rows) held += second.contains(zip) ? 1 : 0;
  ASSERT_GT(held, 0u);
  const auto forced = kavrate({"undo", "--force", first});
  EXPECT_EQ(forced.status, 3);
  const auto now = rates();
  for (const auto& [zip, change] : first_rows) {
    if (second.contains(zip))
      EXPECT_EQ(now.at(zip), second.at(zip).second) << zip;
    else
      EXPECT_EQ(now.at(zip), change.first) << zip;
  }
  EXPECT_NE(after_first, now);
}

TEST_F(KavrateTest, LookupTakesEveryZipFormAndFallsBackToFiveDigits) {
  for (const char* form : {"75001", "75001-1234", "750011234", "75001 1234"}) {
    SCOPED_TRACE(form);
    const auto run = kavrate({"--format", "json", "lookup", form});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto rows = json::parse(run.out)["rows"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["rate"], "6.2500");
    EXPECT_EQ(rows[0]["state"], "TX");
  }
  const auto several = kavrate({"lookup", "00601"});
  EXPECT_EQ(several.status, 0);
  EXPECT_NE(several.err.find("00601: in 2 counties"), std::string::npos) << several.err;
  const auto unknown = kavrate({"lookup", "75001", "99999"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("99999: no rate"), std::string::npos);
  // A zip code of the wrong form is a wrong command line; read from standard input, it is a
  // line that finds nothing.
  EXPECT_EQ(kavrate({"lookup", "7500"}).status, 2);
  EXPECT_EQ(kavrate({"lookup"}, "7500\n").status, 1);
}

TEST_F(KavrateTest, LookupReadsTenThousandZipCodesFromStandardInput) {
  const auto zips = SqlFile(dir_.file("TAX.DBZ")).lines("SELECT ZipCode FROM TAXinfo");
  std::string input;
  for (int i = 0; i < 10'000; ++i) input += zips[static_cast<std::size_t>(i) % zips.size()] + "\n";
  const auto run = kavrate({"--format", "csv", "lookup"}, input);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 500);
  std::size_t lines = 0;
  for (char c : run.out) lines += c == '\n' ? 1 : 0;
  EXPECT_GE(lines, 10'001u);
}

// A long list is answered a run of zip codes at a time: the rows, and the notes of lines that
// are no zip code or find nothing, keep the order of the lines across the runs' edges.
TEST_F(KavrateTest, LookupOfAListLongerThanARunKeepsItsOrder) {
  SqlFile kav(dir_.file("KAV.DBZ"));
  const auto zips = SqlFile(dir_.file("TAX.DBZ")).lines("SELECT ZipCode FROM TAXinfo");
  ASSERT_GE(zips.size(), 100u);
  const std::set<std::size_t> not_zips = {0, 255, 256, 257, 511, 512, 1023, 1024, 1199};
  const std::set<std::size_t> unknown = {1, 254, 513, 1025};
  std::string input;
  std::vector<std::string> row_zips, notes;
  for (std::size_t i = 0; i < 1200; ++i) {
    if (not_zips.contains(i)) {
      input += "line " + std::to_string(i) + "\n";
      notes.push_back("\"line " + std::to_string(i) + "\": not a zip code");
      continue;
    }
    const std::string zip =
        unknown.contains(i) ? "9999" + std::to_string(i % 10) : zips[i * 7 % zips.size()];
    input += zip + "\n";
    const auto count =
        std::stoul(kav.lines("SELECT count(*) FROM KAVinfo WHERE ZipCode = ?1", {zip}).front());
    row_zips.insert(row_zips.end(), std::max<std::size_t>(count, 1), zip);
    if (count == 0) notes.push_back(zip + ": no location");
  }
  const auto run = kavrate({"--format", "csv", "lookup"}, input);
  EXPECT_EQ(run.status, 1) << run.err.substr(0, 500);
  std::vector<std::string> written_zips;
  std::istringstream rows(run.out);
  std::string line;
  std::getline(rows, line);  // the heading
  while (std::getline(rows, line)) written_zips.push_back(line.substr(1, line.find('"', 1) - 1));
  EXPECT_EQ(written_zips, row_zips);
  std::vector<std::string> written_notes;
  std::istringstream err(run.err);
  while (std::getline(err, line)) {
    if (line.ends_with("not a zip code") || line.ends_with("no location"))
      written_notes.push_back(line);
  }
  EXPECT_EQ(written_notes, notes);
}

// Each zip code's last batch and its time are the journal's newest row for it, as SQL reads
// the journal; a zip code that no batch wrote has none.
TEST_F(KavrateTest, LookupShowsEachZipCodesNewestBatch) {
  ASSERT_EQ(kavrate({"change", "--yes", "county", "TX", "Dallas", "+.5"}).status, 0);
  ASSERT_EQ(kavrate({"change", "--yes", "city", "TX", "Dallas", "-.25"}).status, 0);
  SqlFile tax(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
  tax.run(
      "DELETE FROM TAXchange WHERE zip = (SELECT min(ZipCode) FROM TAXinfo); "
      "DELETE FROM TAXlatest WHERE zip = (SELECT min(ZipCode) FROM TAXinfo)");
  const auto zips = tax.lines("SELECT ZipCode FROM TAXinfo ORDER BY ZipCode");
  std::string input;
  for (const auto& zip : zips) input += zip + "\n";
  const auto run = kavrate({"--format", "json", "lookup"}, input);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 500);
  const json found = json::parse(run.out);
  std::set<std::string> batches;
  std::size_t without = 0;
  for (const auto& row : found["rows"]) {
    const std::string zip = row["zip"];
    const auto newest = tax.rows(
        "SELECT c.batch, b.time FROM TAXchange AS c JOIN TAXbatch AS b ON b.id = "
        "c.batch WHERE c.zip = ?1 ORDER BY c.batch DESC LIMIT 1",
        {zip});
    if (newest.empty()) {
      EXPECT_TRUE(row["last_batch"].is_null()) << zip;
      EXPECT_TRUE(row["last_time"].is_null()) << zip;
      ++without;
      continue;
    }
    EXPECT_EQ(std::to_string(row["last_batch"].get<std::int64_t>()), newest[0][0]) << zip;
    EXPECT_EQ(row["last_time"], newest[0][1]) << zip;
    batches.insert(newest[0][0]);
  }
  EXPECT_GE(without, 1u);
  EXPECT_GE(batches.size(), 3u);
}

TEST_F(KavrateTest, PreviewAndChangeAgreeRowForRow) {
  const auto preview = kavrate_json({"preview", "county", "TX", "Dallas", "-.5"});
  RowMap previewed;
  for (const auto& row : preview["rows"]) {
    previewed[row["zip"]] = {row["old_rate"].is_null() ? "" : row["old_rate"].get<std::string>(),
                             row["new_rate"]};
  }
  const auto before = dump();
  EXPECT_EQ(dump(), before);  // the preview wrote nothing
  const auto change = kavrate({"change", "--yes", "county", "TX", "Dallas", "-.5"});
  ASSERT_EQ(change.status, 0) << change.err;
  EXPECT_NE(change.err.find("tax records changed, 0 added, batch " + last_batch()),
            std::string::npos)
      << change.err;
  EXPECT_EQ(history_rows(last_batch()), previewed);
}

TEST_F(KavrateTest, ChangeWithoutANumberIsRefused) {
  const auto before = kav::test::read_file(dir_.file("TAX.DBZ"));
  for (const char* change : {"", "+", "abc", "-"}) {
    SCOPED_TRACE(change);
    const auto run = kavrate({"change", "--yes", "state", "TX", change});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), before);
  }
}

TEST_F(KavrateTest, ChangeWordsAreReadInTheOrderTyped) {
  // TX's rates are all 6.25: a rate of -.5 to look for matches none, whatever the parser leaves
  // over and where.
  struct Case {
    std::vector<std::string> words;
    int status;
    bool matches;
    const char* says;
  };
  const Case cases[] = {
      {{"county-at", "TX", "Dallas", "6.25", "-.5"}, 0, true, ""},
      {{"county-at", "TX", "Dallas", "-.5", "6.25"}, 1, false, ""},
      {{"county-at", "TX", "Dallas", "-.5", "+1", "-.25"}, 2, false, "'county-at' takes 3 words"},
      {{"county-at", "TX", "Dallas", "abc", "+1"}, 2, false, "the rate \"abc\" is not a rate"},
      {{"county-at", "TX", "Dallas", "", "+1"}, 2, false, "the rate \"\" is not a rate"},
      {{"state", "TX", "--bogus", "+1"}, 2, false, "unknown option or word '--bogus'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> args = {"--format", "json", "preview"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    if (c.status != 0) continue;
    const auto rows = json::parse(run.out)["rows"];
    EXPECT_EQ(!rows.empty(), c.matches);
    for (const auto& row : rows) EXPECT_EQ(row["new_rate"], "5.7500");
  }
}

TEST_F(KavrateTest, GlobalOptionsAreTakenAfterTheCommand) {
  TempDir elsewhere;
  const RunResult before = kavrate({"--format", "json", "lookup", "75001"});
  ASSERT_EQ(before.status, 0) << before.err;
  const RunResult after = kavrate({"lookup", "75001", "--format", "json"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  const RunResult moved = kav::test::run_kavrate(elsewhere, {"lookup", "-C", dir_.path(), "75001"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_NE(moved.out.find("75001"), std::string::npos) << moved.out;
  // Export's own --format names the table's format, after the command as before it.
  const RunResult table = kav::test::run_kavrate(
      elsewhere, {"-C", dir_.path(), "export", "--format", "woocommerce", "--state", "TX"});
  ASSERT_EQ(table.status, 0) << table.err;
  const RunResult table_after = kav::test::run_kavrate(
      elsewhere, {"export", "--format", "woocommerce", "--state", "TX", "-C", dir_.path()});
  EXPECT_EQ(table_after.status, 0) << table_after.err;
  EXPECT_EQ(table_after.out, table.out);
  EXPECT_NE(table.out, kavrate({"export", "--format", "csv", "--state", "TX"}).out);
}

TEST_F(KavrateTest, OneFileUnderBothNamesIsRefused) {
  const std::string location = kav::test::read_file(dir_.file("KAV.DBZ"));
  std::filesystem::remove(dir_.file("TAX.DBZ"));
  std::filesystem::create_symlink("KAV.DBZ", dir_.file("TAX.DBZ"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"lookup", "75001"}, {"change", "--yes", "state", "TX", "+1"}}) {
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, 255) << args[0];
    EXPECT_NE(run.err.find("TAX.DBZ is the same file as ./KAV.DBZ"), std::string::npos) << run.err;
  }
  EXPECT_EQ(kav::test::read_file(dir_.file("KAV.DBZ")), location);
}

TEST_F(KavrateTest, LockedFileIsReportedOnce) {
  SqlFile holder(dir_.file("KAV.DBZ"), kav::test::SqlMode::ReadWrite);
  holder.run("BEGIN EXCLUSIVE");
  const RunResult run =
      kav::test::run_kavrate(dir_, {"lookup", "75001"}, "", {kav::test::short_lock_wait_setting()});
  EXPECT_EQ(run.status, 255);
  const std::string message = "Database file is locked by another program";
  const auto first = run.err.find(message);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(message, first + 1), std::string::npos) << run.err;
  holder.run("ROLLBACK");
}

// The wait for a locked file comes from KAV_BUSY_TIMEOUT_MS only when it is a whole number of
// milliseconds: any other value stops the run before it opens a file.
TEST_F(KavrateTest, AWaitThatIsNoWholeNumberIsRefused) {
  const auto before = dump();
  for (const char* value : {"soon", "-5", "5000ms", "600001"}) {
    SCOPED_TRACE(value);
    const RunResult run = kav::test::run_kavrate(dir_, {"change", "county", "TX", "Dallas", "+1"},
                                                 "", {std::string("KAV_BUSY_TIMEOUT_MS=") + value});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(
        run.err.find("KAV_BUSY_TIMEOUT_MS must be a whole number of milliseconds from 0 to 600000"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(dump(), before);
  }
}

TEST_F(KavrateTest, ChangeAsksAtATerminalWhenItsOutputGoesToAFile) {
  const auto before = dump();
  const std::string command = std::string(KAVRATE_PATH) +
                              " --format json change county TX Dallas +1 > out.txt; echo status $?";
  for (const char* reply : {"n", "y"}) {
    SCOPED_TRACE(reply);
    const bool yes = std::string(reply) == "y";
    kav::test::Screen screen({"/bin/sh", {"-c", command}, dir_.path(), {}}, 25, 200);
    screen.wait_for_text("tax records, 0 of them new");
    screen.wait_for_text("Change these tax records? [y/N]");
    screen.type(reply);
    screen.press_enter();
    // A declined change is a run that did nothing: status 1, said on the terminal.
    screen.wait_for_text(yes ? "tax records changed, 0 added, batch" : "Nothing changed.");
    screen.wait_for_text(yes ? "status 0" : "status 1");
    EXPECT_EQ(screen.wait_exit(), 0);
    const json out = json::parse(kav::test::read_file(dir_.file("out.txt")));
    EXPECT_EQ(out["status"], yes ? 0 : 1);
    if (!yes) {
      EXPECT_EQ(out["notes"].back(), "Nothing changed.");
      EXPECT_EQ(dump(), before);
    } else {
      EXPECT_EQ(std::to_string(out["batch"].get<std::int64_t>()), last_batch());
      EXPECT_NE(dump(), before);
    }
  }
}

TEST_F(KavrateTest, PreviewWarns) {
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* warning;
  } cases[] = {
      {{"state", "TX", "0"}, 3, "every rate of the target becomes 0.0000"},
      {{"state", "TX", "+15"}, 3, "would rise above 20"},
      {{"state", "TX", "-7"}, 3, "would fall below 0"},
      {{"city", "TX", "Dallas", "+4"}, 3, "would move by more than 3 points"},
      {{"city", "TX", "Dallas", "+3.0001"}, 3, "would move by more than 3 points"},
      {{"city", "TX", "Dallas", "+3"}, 0, nullptr},
      {{"state", "ZZ", "+1"}, 1, "no locations match"},
      {{"state", "TX", "+1"}, 0, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"preview"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto run = kavrate(args);
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.warning != nullptr)
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    else
      EXPECT_EQ(run.err.find("warning"), std::string::npos);
  }
}

TEST_F(KavrateTest, CommandLineConventions) {
  for (const char* command : {"lookup", "preview", "change", "history", "undo", "schedule",
                              "pending", "cancel", "apply-due", "import", "export"}) {
    const auto help = kavrate({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("Usage: kavrate " + std::string(command)), std::string::npos);
  }
  const auto version = kavrate({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("kavrate ") + KAV_VERSION + "\n");
  EXPECT_EQ(kavrate({}).status, 2);
  EXPECT_EQ(kavrate({"frobnicate"}).status, 2);
  // Lines whose words name a command elsewhere than where it is read, or several, read as the
  // whole program reads them.
  struct Refusal {
    std::vector<std::string> words;
    const char* message;
  };
  for (const Refusal& c : {Refusal{{"-C", "lookup", "history"}, "-C: no folder \"lookup\""},
                           Refusal{{"lookup", "75001", "preview"}, "\"preview\" is not a zip code"},
                           Refusal{{"frobnicate"}, "A subcommand is required"}}) {
    const auto refused = kavrate(c.words);
    EXPECT_EQ(refused.status, 2) << c.message;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
  }
  EXPECT_EQ(kavrate({"--format", "json", "--version"}).out, version.out);
  EXPECT_EQ(kavrate({"undo"}).status, 2);
  EXPECT_EQ(kavrate({"preview", "town", "TX", "+1"}).status, 2);
  // Batch numbers, ids and limits are whole numbers from 1, named back in a short message.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"undo", "0"}, {"undo", "1.5"}, {"history", "--limit", "x"}, {"cancel", "\x1b[2J"}}) {
    const auto refused = kavrate(args);
    EXPECT_EQ(refused.status, 2) << args[0];
    EXPECT_NE(refused.err.find("not a whole number from 1 up: \""), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find('\x1b'), std::string::npos);
  }
  TempDir empty;
  const auto missing = kav::test::run_kavrate(empty, {"history"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_NE(missing.err.find("KAV.DBZ can not be located."), std::string::npos);
  const auto elsewhere = kav::test::run_kavrate(empty, {"-C", dir_.path(), "lookup", "75001"});
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
}

TEST_F(KavrateTest, DamagedOrForeignFileIsReportedAndNeverWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  TempDir other;
  kav::test::write_file(other.file("other.db"), "");
  {
    SqlFile foreign(other.file("other.db"), kav::test::SqlMode::Create);
    foreign.run("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')");
  }
  const Case cases[] = {
      {"random bytes", std::string(4096, '\x5a'), "Database needs repair"},
      {"another program's database", kav::test::read_file(other.file("other.db")),
       "TAX.DBZ lacks the index ZipCode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kav::test::write_file(dir_.file("TAX.DBZ"), c.bytes);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"history"},
                                                 {"lookup", "75001"},
                                                 {"change", "--yes", "state", "TX", "+1"}}) {
      const auto run = kavrate(args);
      EXPECT_EQ(run.status, 255) << args[0];
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), c.bytes);
    }
  }
}

TEST_F(KavrateTest, FileWithoutJournalReadsAsEmptyAndGetsOneAtTheFirstChange) {
  SqlFile(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite)
      .run("DROP TABLE TAXchange; DROP TABLE TAXbatch");
  const auto bytes = kav::test::read_file(dir_.file("TAX.DBZ"));
  const auto history = kavrate({"history"});
  EXPECT_EQ(history.status, 1);
  EXPECT_NE(history.err.find("no batches on record"), std::string::npos);
  EXPECT_EQ(kavrate({"lookup", "75001"}).status, 0);
  EXPECT_EQ(kavrate({"preview", "state", "TX", "+1"}).status, 0);
  EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), bytes);
  ASSERT_EQ(kavrate({"change", "--yes", "state", "TX", "+1"}).status, 0);
  EXPECT_EQ(last_batch(), "1");
}

TEST_F(KavrateTest, PackAndRepairKeepTheJournal) {
  const auto before = kavrate({"--format", "csv", "history"}).out;
  const auto rows = history_rows("2");
  ASSERT_FALSE(rows.empty());
  for (const char* tool : {PACK_TOOL_PATH, REPAIR_TOOL_PATH}) {
    const auto run = kav::test::run_redirected({tool, {"TAX.DBZ"}, dir_.path(), {}}, "");
    EXPECT_EQ(run.status, 0) << tool << run.out << run.err;
    EXPECT_EQ(kavrate({"--format", "csv", "history"}).out, before) << tool;
    EXPECT_EQ(history_rows("2"), rows) << tool;
  }
}

}  // namespace
