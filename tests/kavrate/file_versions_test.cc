// A TAX.DBZ of each shape the programs made, each opened by kavrate, used (history, change,
// lookup, undo) and brought to this version: the journal it held answers as before, the rows
// written since are chained to it, and the location file and TAXinfo stay as they were.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using json = nlohmann::json;
using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;

std::vector<std::string> held() {
  return kav::test::held_clock("2026-12-24 12:00:00", {"TZ=UTC0"});
}

// The file as each earlier program left it, made from one of this version.
struct Shape {
  const char* name;
  const char* sql;
};

const Shape kShapes[] = {
    {"of this version", ""},
    {"made before the journal, only TAXinfo",
     "DROP TABLE TAXbatch; DROP TABLE TAXchange; DROP TABLE TAXlatest; DROP TABLE TAXcalendar; "
     "PRAGMA user_version = 0; VACUUM"},
    {"a journal without in_force and note, found by an index of zip codes",
     "CREATE TEMP TABLE rows AS SELECT batch, zip, old_rate, new_rate FROM TAXchange; "
     "DROP TABLE TAXchange; DROP TABLE TAXlatest; "
     "CREATE TABLE TAXchange (batch INTEGER NOT NULL, zip TEXT NOT NULL, old_rate TEXT, "
     "new_rate TEXT, PRIMARY KEY (batch, zip)) WITHOUT ROWID; "
     "INSERT INTO TAXchange SELECT * FROM temp.rows; "
     "CREATE INDEX TAXchange_zip ON TAXchange (zip, batch); "
     "ALTER TABLE TAXbatch DROP COLUMN note; ALTER TABLE TAXbatch DROP COLUMN in_force; "
     "PRAGMA user_version = 0"},
    {"a journal with row ids",
     "CREATE TEMP TABLE rows AS SELECT batch, zip, old_rate, new_rate FROM TAXchange; "
     "DROP TABLE TAXchange; DROP TABLE TAXlatest; "
     "CREATE TABLE TAXchange (batch INTEGER NOT NULL, zip TEXT NOT NULL, old_rate TEXT, "
     "new_rate TEXT); "
     "INSERT INTO TAXchange SELECT * FROM temp.rows; "
     "CREATE INDEX TAXchange_batch ON TAXchange (batch); "
     "CREATE INDEX TAXchange_zip ON TAXchange (zip, batch); "
     "ALTER TABLE TAXbatch DROP COLUMN note; ALTER TABLE TAXbatch DROP COLUMN in_force; "
     "PRAGMA user_version = 0"},
};

class FileVersionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { databases_.make({{"TX", "6.25"}, {"PR", "11.5"}}, held()); }
  static void TearDownTestSuite() { databases_.drop(); }

  RunResult kavrate(std::vector<std::string> args) {
    return kav::test::run_kavrate(dir_, std::move(args), "", held());
  }
  json kavrate_json(std::vector<std::string> args) {
    args.insert(args.begin(), {"--format", "json"});
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? json::parse(run.out) : json::object();
  }
  std::string tax() const { return dir_.file("TAX.DBZ"); }

  // The zip code's batches as `history --zip` lists them, newest first; none, with status 1,
  // for a zip code without changes.
  std::vector<std::string> history(const std::string& zip) {
    const RunResult run = kavrate({"--format", "json", "history", "--zip", zip});
    std::vector<std::string> batches;
    if (run.status == 1 && run.err.find("no changes on record") != std::string::npos)
      return batches;
    EXPECT_EQ(run.status, 0) << run.err;
    const json out = json::parse(run.out);
    for (const auto& row : out["rows"]) batches.push_back(row["batch"].dump());
    return batches;
  }
  std::string last_batch(const std::string& zip) {
    const json out = kavrate_json({"lookup", zip});
    return out["rows"][0]["last_batch"].dump();
  }

  static kav::test::demofiles::SuiteDatabases databases_;
  TempDir dir_;
};

kav::test::demofiles::SuiteDatabases FileVersionsTest::databases_;

TEST_F(FileVersionsTest, EachShapeIsUsedAndBroughtUpToDate) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    databases_.copy_to(dir_);
    if (*shape.sql != '\0') SqlFile(tax(), kav::test::SqlMode::ReadWrite).run(shape.sql);
    const std::string zip =
        SqlFile(dir_.file("KAV.DBZ")).value("SELECT min(ZipCode) FROM KAVinfo WHERE State = 'TX'");
    const std::string location = kav::test::read_file(dir_.file("KAV.DBZ"));
    const auto described = [&] {
      return SqlFile(tax()).lines(
          "SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = 'TAXinfo' ORDER BY name");
    };
    const auto taxinfo = described();
    std::vector<std::string> before;
    if (!SqlFile(tax()).value("SELECT name FROM sqlite_schema WHERE name = 'TAXchange'").empty())
      before = SqlFile(tax()).lines(
          "SELECT batch FROM TAXchange WHERE zip = ?1 ORDER BY batch DESC", {zip});
    const std::string rate =
        SqlFile(tax()).value("SELECT TaxNum FROM TAXinfo WHERE ZipCode = ?1", {zip});

    EXPECT_EQ(history(zip), before);
    const json changed = kavrate_json({"change", "--yes", "--accept-review", "state", "TX", "+1"});
    const std::string batch = changed["batch"].dump();
    std::vector<std::string> expected = before;
    expected.insert(expected.begin(), batch);
    EXPECT_EQ(history(zip), expected);
    EXPECT_EQ(last_batch(zip), batch);
    const json undone = kavrate_json({"undo", batch});
    const std::string undo = undone["batch"].dump();
    expected.insert(expected.begin(), undo);
    EXPECT_EQ(history(zip), expected);
    EXPECT_EQ(last_batch(zip), undo);
    EXPECT_EQ(SqlFile(tax()).value("SELECT TaxNum FROM TAXinfo WHERE ZipCode = ?1", {zip}), rate);

    SqlFile file(tax());
    EXPECT_EQ(file.value("PRAGMA user_version"), "4");
    EXPECT_EQ(file.lines("SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE "
                         "'TAXchange%' AND sql NOT NULL"),
              std::vector<std::string>{});
    // Each zip code's newest row heads its chain, and each row links to the one before it.
    EXPECT_EQ(file.lines("SELECT zip, batch FROM TAXlatest ORDER BY zip"),
              file.lines("SELECT zip, max(batch) FROM TAXchange GROUP BY zip ORDER BY zip"));
    EXPECT_EQ(file.value("SELECT count(*) FROM TAXchange AS c WHERE c.previous IS NOT "
                         "(SELECT max(p.batch) FROM TAXchange AS p WHERE p.zip = c.zip AND "
                         "p.batch < c.batch)"),
              "0");
    EXPECT_EQ(file.integrity(), "ok");
    EXPECT_EQ(described(), taxinfo);
    EXPECT_EQ(kav::test::read_file(dir_.file("KAV.DBZ")), location);
  }
}

// A file of this version is opened as it is; so is one of none of our tables, whose first
// table stamps the version.
TEST_F(FileVersionsTest, AFileWithNothingToBringUpIsNotWritten) {
  for (const Shape& shape : {kShapes[0], kShapes[1]}) {
    SCOPED_TRACE(shape.name);
    databases_.copy_to(dir_);
    if (*shape.sql != '\0') SqlFile(tax(), kav::test::SqlMode::ReadWrite).run(shape.sql);
    const std::string bytes = kav::test::read_file(tax());
    EXPECT_EQ(kavrate({"lookup", "75001"}).status, 0);
    EXPECT_EQ(kav::test::read_file(tax()), bytes);
  }
}

// A program never writes a file of a version it does not know, whatever it was asked.
TEST_F(FileVersionsTest, AFileOfANewerVersionIsRefused) {
  databases_.copy_to(dir_);
  SqlFile(tax(), kav::test::SqlMode::ReadWrite).run("PRAGMA user_version = 5");
  const std::string bytes = kav::test::read_file(tax());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"history"}, {"change", "--yes", "state", "TX", "+1"}}) {
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, 255) << args[0];
    EXPECT_NE(run.err.find("TAX.DBZ is of version 5, made by a newer program than this one "
                           "(version 4); nothing was written"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(kav::test::read_file(tax()), bytes);
}

}  // namespace
