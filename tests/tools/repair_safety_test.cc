// The repair tool on damaged files never makes things worse: it runs no SQL text found in the
// file, keeps every row a lookup by row id still finds, keeps the damaged original beside the
// file, holds the write lock from its first read to the end so that no pass is lost, reports a
// lock as a lock, and removes what a killed repair left behind.
//
// KAV_REPAIR_RACES=N asks for N races of the repair with a pass (3 by default); KAV_SEED=S
// repeats their delays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/damage.h"
#include "tests/harness/lock_wait.h"
#include "tests/harness/maintenance_fixtures.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/repeats.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::ChildProcess;
using kav::test::milliseconds;
using kav::test::read_file;
using kav::test::SqlFile;
using kav::test::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 20'000;

kav::test::RunResult repair(const TempDir& dir, const std::string& file) {
  return kav::test::run_redirected({REPAIR_TOOL_PATH, {file}, dir.path(), {}}, "");
}

std::vector<std::string> all_rows(const std::string& path, const std::string& table) {
  return SqlFile(path).lines("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
}

// Both files of a generated set in the folder.
void make_databases(const TempDir& dir, int lines = kLines) {
  kav::test::write_location_database(dir.path(), lines);
  kav::test::write_tax_database(dir.path(), lines);
}

// Damages `count` leaf pages of the table spread over its b-tree, none of them holding a row
// that `spared` names by row id.
void damage_leaves(const std::string& path, const std::string& table, int count,
                   const std::set<long>& spared = {}) {
  const auto pages = kav::test::leaf_pages(path, table);
  int damaged = 0;
  // Pages taken a prime stride apart, so that they spread over the b-tree.
  for (std::size_t i = 1; damaged < count && i < pages.size(); ++i) {
    const long page = pages[i * 7919 % pages.size()];
    const std::string before = read_file(path);
    kav::test::damage_page(path, page);
    bool spares = true;
    SqlFile db(path);
    for (const long id : spared)
      spares = spares && db.readable_rows("SELECT rowid FROM \"" + table + "\" WHERE rowid = ?1",
                                          {std::to_string(id)})
                                 .size() == 1;
    if (spares) {
      ++damaged;
    } else {
      kav::test::write_file(path, before);
    }
  }
  ASSERT_EQ(damaged, count);
}

TEST(RepairSafety, StatementsPlantedInTheSchemaNeverRun) {
  TempDir dir;
  make_databases(dir);
  const std::string tax = dir.file("TAX.DBZ");
  const std::string kav = dir.file("KAV.DBZ");
  const std::string kav_bytes = read_file(kav);
  {
    // SQLite reads only the first statement of an entry, so the view works everywhere; a
    // repair that ran the entry's text would empty the other file.
    SqlFile db(tax, kav::test::SqlMode::ReadWrite);
    db.run("CREATE VIEW Recent AS SELECT 1");
    db.run("CREATE TRIGGER Stamp AFTER UPDATE ON TAXinfo BEGIN SELECT 1; END");
    db.run("PRAGMA writable_schema = ON");
    db.run(
        "UPDATE sqlite_schema SET sql = sql || '; ATTACH ''KAV.DBZ'' AS k; DELETE FROM "
        "k.KAVinfo;' WHERE name IN ('Recent', 'Stamp')");
  }
  damage_leaves(tax, "TAXinfo", 1);
  const auto result = repair(dir, "TAX.DBZ");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(read_file(kav), kav_bytes);
  EXPECT_FALSE(fs::exists(dir.file("k")));
  EXPECT_NE(result.out.find("Not made again: view Recent"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Not made again: trigger Stamp"), std::string::npos) << result.out;
  SqlFile repaired(tax);
  EXPECT_EQ(repaired.integrity(), "ok");
  EXPECT_EQ(repaired.value("SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%ATTACH%'"), "0");
  EXPECT_EQ(repaired.index_set("TAXinfo"), kav::test::expected_index_set(false));
}

TEST(RepairSafety, EveryRowALookupStillFindsIsKeptWithTheDamagedOriginal) {
  TempDir dir;
  make_databases(dir);
  const std::string tax = dir.file("TAX.DBZ");
  const auto before = all_rows(tax, "TAXinfo");
  damage_leaves(tax, "TAXinfo", 3);
  const std::string damaged = read_file(tax);
  const auto readable = kav::test::rows_by_row_id(tax, "TAXinfo", static_cast<long>(before.size()));
  ASSERT_LT(readable.size(), before.size());
  const ino_t inode = kav::test::fixtures::inode_of(tax);

  const auto result = repair(dir, "TAX.DBZ");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(all_rows(tax, "TAXinfo"), readable);
  EXPECT_EQ(read_file(dir.file("tax.dmg")), damaged);
  EXPECT_NE(result.out.find("kept as tax.dmg"), std::string::npos) << result.out;
  const std::string counts = "TAXinfo: " + std::to_string(readable.size()) + " rows kept, " +
                             std::to_string(before.size() - readable.size()) + " rows lost";
  EXPECT_NE(result.out.find(counts), std::string::npos) << result.out;
  SqlFile repaired(tax);
  EXPECT_EQ(repaired.integrity(), "ok");
  EXPECT_EQ(repaired.index_set("TAXinfo"), kav::test::expected_index_set(false));
  EXPECT_EQ(kav::test::fixtures::inode_of(tax), inode);
  EXPECT_FALSE(fs::exists(dir.file("TAX.DBZ.repair")));
}

// Row ids far apart, and a damaged interior page that cuts off a whole branch of the b-tree:
// still every row a lookup by its row id finds is kept.
TEST(RepairSafety, SparseRowIdsAndADamagedBranchKeepEveryRowALookupFinds) {
  for (const char* page_type : {"leaf", "internal"}) {
    SCOPED_TRACE(page_type);
    TempDir dir;
    const std::string tax = dir.file("TAX.DBZ");
    std::vector<std::string> ids;
    {
      kav::test::write_tax_database(dir.path(), 200);
      SqlFile db(tax, kav::test::SqlMode::ReadWrite);
      db.run("CREATE TABLE Sparse (Code TEXT, Filler TEXT)");
      db.run("BEGIN");
      for (long i = 0; i < 20'000; ++i) {
        ids.push_back(std::to_string(i * 1'000'003 + 7));
        db.rows("INSERT INTO Sparse (rowid, Code, Filler) VALUES (?1, ?2, ?3)",
                {ids.back(), "code " + std::to_string(i), std::string(300, 'f')});
      }
      db.run("COMMIT");
    }
    std::vector<long> pages;
    for (const auto& row : SqlFile(tax).rows(
             "SELECT pageno FROM dbstat WHERE name = 'Sparse' AND pagetype = ?1 ORDER BY pageno",
             {page_type}))
      pages.push_back(std::stol(row[0]));
    ASSERT_GE(pages.size(), 3u);
    kav::test::damage_page(tax, pages[pages.size() / 2]);
    if (std::string(page_type) == "leaf") kav::test::damage_page(tax, pages[pages.size() / 4]);
    std::vector<std::string> readable;
    {
      SqlFile db(tax);
      for (const auto& id : ids)
        for (const auto& row :
             db.readable_rows("SELECT rowid, * FROM Sparse WHERE rowid = ?1", {id}))
          readable.push_back(kav::test::joined_row(row));
    }
    ASSERT_LT(readable.size(), ids.size());
    const auto result = repair(dir, "TAX.DBZ");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(all_rows(tax, "Sparse"), readable);
    EXPECT_EQ(SqlFile(tax).integrity(), "ok");
  }
}

// Another program's tables come back with their columns, keys and indexes, and their rows.
TEST(RepairSafety, OtherTablesAreMadeAgainFromTheirParsedShape) {
  TempDir dir;
  make_databases(dir, 4'000);
  const std::string tax = dir.file("TAX.DBZ");
  {
    SqlFile db(tax, kav::test::SqlMode::ReadWrite);
    db.run(
        "CREATE TABLE JournalEntries (Id INTEGER PRIMARY KEY AUTOINCREMENT, At TEXT NOT NULL "
        "DEFAULT 'now', Amount REAL, Code TEXT COLLATE NOCASE UNIQUE);"
        "CREATE INDEX JournalByAt ON JournalEntries (At DESC, Amount);"
        "CREATE TABLE Settings (Name TEXT PRIMARY KEY, Value) WITHOUT ROWID;"
        "CREATE TABLE Odd (X DEFAULT (1 + 1), Y DECIMAL(10, 2) DEFAULT -1.5e3 CHECK (Y > -9e9), "
        "Z INTEGER REFERENCES JournalEntries (Id));"
        "INSERT INTO Odd VALUES (1, 2, 3);");
    db.run("BEGIN");
    for (int i = 1; i <= 300; ++i)
      db.run("INSERT INTO JournalEntries (At, Amount, Code) VALUES ('day " + std::to_string(i) +
             "', " + std::to_string(i) + ".5, 'c" + std::to_string(i) + "')");
    db.run("COMMIT");
    db.run("DELETE FROM JournalEntries WHERE Id > 290");
    db.run("INSERT INTO Settings VALUES ('a', 1), ('b', 'two')");
  }
  const auto journal = all_rows(tax, "JournalEntries");
  damage_leaves(tax, "TAXinfo", 1);
  const auto result = repair(dir, "TAX.DBZ");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("JournalEntries: 290 rows kept, 0 rows lost"), std::string::npos)
      << result.out;
  SqlFile repaired(tax, kav::test::SqlMode::ReadWrite);
  EXPECT_EQ(repaired.integrity(), "ok");
  EXPECT_EQ(all_rows(tax, "JournalEntries"), journal);
  EXPECT_EQ(repaired.lines("SELECT * FROM Settings ORDER BY Name"),
            (std::vector<std::string>{"a|1", "b|two"}));
  EXPECT_EQ(repaired.lines("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                           "pragma_table_info('JournalEntries') ORDER BY cid"),
            (std::vector<std::string>{"Id|INTEGER|0||1", "At|TEXT|1|'now'|0", "Amount|REAL|0||0",
                                      "Code|TEXT|0||0"}));
  EXPECT_EQ(repaired.value("SELECT seq FROM sqlite_sequence WHERE name = 'JournalEntries'"), "300");
  EXPECT_EQ(repaired.lines("SELECT name, \"desc\", coll FROM pragma_index_xinfo('JournalByAt') "
                           "WHERE key = 1 ORDER BY seqno"),
            (std::vector<std::string>{"At|1|BINARY", "Amount|0|BINARY"}));
  // The unique key still holds, regardless of case as declared.
  EXPECT_NE(repaired.execute("INSERT INTO JournalEntries (At, Code) VALUES ('x', 'C1')"), 0);
  EXPECT_EQ(repaired.value("SELECT wr FROM pragma_table_list WHERE name = 'Settings'"), "1");
  EXPECT_NE(result.out.find("Not made again: the default of Odd.X (not a plain value)"),
            std::string::npos)
      << result.out;
  for (const char* named : {"the foreign keys of Odd", "any CHECK constraints of Odd"})
    EXPECT_NE(result.out.find(std::string("Not made again: ") + named), std::string::npos)
        << result.out;
  EXPECT_EQ(repaired.lines("SELECT name, type, dflt_value FROM pragma_table_info('Odd')"),
            (std::vector<std::string>{"X||", "Y|DECIMAL(10, 2)|-1.5e3", "Z|INTEGER|"}));
  EXPECT_EQ(repaired.lines("SELECT * FROM Odd"), (std::vector<std::string>{"1|2|3"}));
}

TEST(RepairSafety, ALockedFileIsReportedAsLockedAndLeftAlone) {
  TempDir dir;
  make_databases(dir, 2'000);
  const std::string tax = dir.file("TAX.DBZ");
  // Read before the lock is taken: closing another descriptor of the file would drop it.
  const std::string bytes = read_file(tax);
  SqlFile holder(tax, kav::test::SqlMode::ReadWrite);
  holder.run("BEGIN IMMEDIATE");
  holder.run("UPDATE TAXinfo SET Notes = 'held' WHERE rowid = 1");
  const auto result = kav::test::run_redirected(
      {REPAIR_TOOL_PATH, {"TAX.DBZ"}, dir.path(), {kav::test::short_lock_wait_setting()}}, "");
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.out, "TAX.DBZ: locked by another program; nothing was done.\n");
  EXPECT_EQ(read_file(tax), bytes);
  holder.run("COMMIT");
  EXPECT_EQ(holder.value("SELECT Notes FROM TAXinfo WHERE rowid = 1"), "held");
  EXPECT_FALSE(fs::exists(dir.file("tax.dmg")));
}

// A file in WAL mode that a crash left with committed changes in its log: the damaged copy is
// kept with that log beside it, so that it opens with those changes.
TEST(RepairSafety, TheDamagedCopyOfAFileInWalModeKeepsItsLog) {
  TempDir built;
  make_databases(built, 2'000);
  const std::string built_tax = built.file("TAX.DBZ");
  SqlFile(built_tax, kav::test::SqlMode::ReadWrite).run("PRAGMA journal_mode = WAL");
  damage_leaves(built_tax, "TAXinfo", 1);
  TempDir dir;
  const std::string tax = dir.file("TAX.DBZ");
  std::string log;
  {
    SqlFile writer(built_tax, kav::test::SqlMode::ReadWrite);
    writer.run("PRAGMA wal_autocheckpoint = 0");
    writer.run("CREATE TABLE Marker (note TEXT); INSERT INTO Marker VALUES ('committed')");
    // The files as a crash leaves them, the change only in the log.
    fs::copy_file(built_tax, tax);
    fs::copy_file(built_tax + "-wal", tax + "-wal");
    log = read_file(tax + "-wal");
  }
  ASSERT_FALSE(log.empty());
  const auto result = repair(dir, "TAX.DBZ");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("The damaged file is kept as tax.dmg."), std::string::npos)
      << result.out;
  ASSERT_TRUE(fs::exists(dir.file("tax.dmg-wal")));
  EXPECT_TRUE(read_file(dir.file("tax.dmg-wal")) == log);
  EXPECT_FALSE(fs::exists(dir.file("tax.dmg-wal.new")));
  EXPECT_EQ(SqlFile(dir.file("tax.dmg")).value("SELECT note FROM Marker"), "committed");
  EXPECT_EQ(SqlFile(tax).value("SELECT note FROM Marker"), "committed");
}

TEST(RepairSafety, WhatAKilledRepairLeftIsRemovedByTheNextRun) {
  TempDir dir;
  make_databases(dir, 2'000);
  kav::test::write_file(dir.file("TAX.DBZ.repair"), std::string(100'000, 'x'));
  kav::test::write_file(dir.file("tax.dmg.new"), std::string(100'000, 'y'));
  kav::test::write_file(dir.file("tax.dmg-wal.new"), std::string(100'000, 'z'));
  const auto result = repair(dir, "TAX.DBZ");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_FALSE(fs::exists(dir.file("TAX.DBZ.repair")));
  EXPECT_FALSE(fs::exists(dir.file("tax.dmg.new")));
  EXPECT_FALSE(fs::exists(dir.file("tax.dmg-wal.new")));
}

// County 3 of the small state, every rate up by one.
constexpr const char kCountyPass[] = "1\n3\nWY\nCOUNTY 3\nY\n+1\nY\nY\n\n\n";

// The line numbers of the generated set in that county, whose rates the pass changes.
std::vector<int> county_lines() {
  std::vector<int> lines;
  for (int line = 0; line < kLines; ++line)
    if (line % 40 == 30 && line / 1000 == 3) lines.push_back(line);
  return lines;
}

// The rates of the rows by row id, looked up one by one (the file may be damaged elsewhere).
std::map<std::string, std::string> rates(const std::string& tax, const std::set<long>& ids) {
  SqlFile db(tax);
  std::map<std::string, std::string> result;
  for (const long id : ids) {
    for (const auto& row : db.readable_rows("SELECT ZipCode, TaxNum FROM TAXinfo WHERE rowid = ?1",
                                            {std::to_string(id)}))
      result[row[0]] = row[1];
  }
  return result;
}

// The repair of a damaged TAX.DBZ and a pass started at delays spread over the repair's
// length: the pass is either in the repaired file or refused with the lock's report.
TEST(RepairSafety, APassDuringTheRepairIsKeptOrRefused) {
  TempDir base;
  make_databases(base);
  const std::string tax = base.file("TAX.DBZ");
  std::set<long> spared;
  {
    SqlFile db(tax);
    if (db.execute("ATTACH DATABASE '" + base.file("KAV.DBZ") + "' AS kav") != 0)
      FAIL() << "cannot attach";
    for (const auto& row :
         db.rows("SELECT t.rowid FROM TAXinfo t JOIN kav.KAVinfo k ON k.ZipCode = t.ZipCode WHERE "
                 "k.State = 'WY' AND k.County = 'County 3'"))
      spared.insert(std::stol(row[0]));
  }
  ASSERT_EQ(spared.size(), county_lines().size());
  damage_leaves(tax, "TAXinfo", 3, spared);
  const auto before = rates(tax, spared);

  auto prepared = [&](const TempDir& dir) {
    for (const char* name : {"KAV.DBZ", "TAX.DBZ"}) fs::copy_file(base.file(name), dir.file(name));
  };
  milliseconds uncut{};
  {
    TempDir dir;
    prepared(dir);
    const auto start = Clock::now();
    ASSERT_EQ(repair(dir, "TAX.DBZ").status, 0);
    uncut = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  }
  const int races = kav::test::env_number("KAV_REPAIR_RACES", 3);
  auto random = kav::test::seeded_random("repair racing a pass");
  std::uniform_real_distribution<double> moment(0.0, 1.0);
  int kept = 0;
  int refused = 0;
  for (int race = 0; race < races && !::testing::Test::HasFailure(); ++race) {
    TempDir dir;
    prepared(dir);
    const auto delay =
        milliseconds(static_cast<long>(moment(random) * static_cast<double>(uncut.count())));
    const std::string when = "pass started " + std::to_string(delay.count()) + " ms into a " +
                             std::to_string(uncut.count()) + " ms repair";
    auto tool_run = kav::test::utf8_run(REPAIR_TOOL_PATH, dir.path(), "");
    tool_run.launch.args = {"TAX.DBZ"};
    ChildProcess tool(tool_run);
    std::this_thread::sleep_for(delay);
    ChildProcess pass(kav::test::utf8_run(KAVUTIL_PATH, dir.path(), kCountyPass));
    const int pass_status = pass.wait();
    EXPECT_EQ(tool.wait(), 0) << when << "\n" << tool.output();
    const auto after = rates(dir.file("TAX.DBZ"), spared);
    int changed = 0;
    for (const int line : county_lines()) {
      const std::string zip = kav::test::zip_code_of(line);
      changed += after.at(zip) != before.at(zip);
    }
    if (pass_status == 0) {
      ++kept;
      EXPECT_EQ(changed, static_cast<int>(county_lines().size())) << when;
    } else {
      ++refused;
      EXPECT_NE(pass.output().find("Database file is locked by another program"), std::string::npos)
          << when << "\n"
          << pass.output();
      EXPECT_EQ(changed, 0) << when;
    }
    EXPECT_EQ(SqlFile(dir.file("TAX.DBZ")).integrity(), "ok") << when;
  }
  std::cout << "[ repeats  ] repair racing a pass: " << races << " races, " << kept
            << " passes kept, " << refused << " refused with the lock's report" << std::endl;
  RecordProperty("kept", kept);
  RecordProperty("refused", refused);
}

}  // namespace
