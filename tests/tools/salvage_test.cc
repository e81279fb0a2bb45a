// The salvage of rows into a fresh file: a row the fresh table refuses is lost and counted, and
// the copy goes on; a write that fails for any other reason (a full disk) ends the salvage with a
// failure, never with a copy that silently lacks the rows after it; whatever the damage, its
// reads stay within a few per page of the file and one per row, and it keeps every row a
// lookup still finds.
#include "tools/salvage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "tests/harness/damage.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::store::Connection;
using kav::store::OpenMode;
using kav::test::SqlFile;
using kav::test::SqlMode;
using kav::test::TempDir;

constexpr int kRows = 2000;

// A table with row ids and one without, each of kRows rows; in each, row 10 holds what its
// declared columns do not allow (a NULL in a NOT NULL column, a text in a STRICT integer
// column), as a damaged page can. The schema is changed after the rows are in.
void write_source(const std::string& path) {
  SqlFile db(path, SqlMode::Create);
  db.run("CREATE TABLE Plain (id INTEGER PRIMARY KEY, name TEXT)");
  db.run("CREATE TABLE Keyed (code INTEGER PRIMARY KEY, amount INTEGER) WITHOUT ROWID");
  db.run("CREATE INDEX PlainName ON Plain (name)");
  db.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(kRows) +
         ") INSERT INTO Plain SELECT i, CASE i WHEN 10 THEN NULL ELSE printf('%0200d', i) END FROM "
         "n");
  db.run("INSERT INTO Keyed SELECT id, CASE id WHEN 10 THEN 'ten' ELSE id END FROM Plain");
  db.run("PRAGMA writable_schema = ON");
  db.run(
      "UPDATE sqlite_schema SET sql = 'CREATE TABLE Plain (id INTEGER PRIMARY KEY, name TEXT NOT "
      "NULL)' WHERE name = 'Plain'");
  db.run(
      "UPDATE sqlite_schema SET sql = 'CREATE TABLE Keyed (code INTEGER PRIMARY KEY, amount "
      "INTEGER) WITHOUT ROWID, STRICT' WHERE name = 'Keyed'");
}

TEST(Salvage, ARowTheFreshTableRefusesIsCountedLostAndTheCopyGoesOn) {
  TempDir dir;
  write_source(dir.file("FROM.DBZ"));
  Connection from(dir.file("FROM.DBZ"), OpenMode::Existing);
  Connection to(dir.file("TO.DBZ"), OpenMode::Scratch);
  const auto salvage = kav::tools::salvage_rows(from, to);
  ASSERT_EQ(salvage.tables.size(), 2u);
  for (const auto& table : salvage.tables) {
    EXPECT_EQ(table.kept, kRows - 1) << table.table;
    EXPECT_EQ(table.lost, 1) << table.table;
    EXPECT_FALSE(table.damaged) << table.table;
  }
  SqlFile copy(dir.file("TO.DBZ"));
  EXPECT_EQ(copy.value("SELECT count(*) FROM Plain WHERE id > 10"), std::to_string(kRows - 10));
  EXPECT_EQ(copy.value("SELECT count(*) FROM Keyed WHERE code > 10"), std::to_string(kRows - 10));
}

TEST(Salvage, AFullDiskEndsTheSalvageWithAFailure) {
  for (const std::string table : {"Plain", "Keyed"}) {
    TempDir dir;
    write_source(dir.file("FROM.DBZ"));
    {
      // Only one of the tables is copied, so that the failure is that table's.
      SqlFile source(dir.file("FROM.DBZ"), SqlMode::ReadWrite);
      source.run("DROP TABLE " + std::string(table == "Plain" ? "Keyed" : "Plain"));
    }
    Connection from(dir.file("FROM.DBZ"), OpenMode::Existing);
    Connection to(dir.file("TO.DBZ"), OpenMode::Scratch);
    // Room for the schema and a few pages of rows only.
    to.execute("PRAGMA max_page_count = 3");
    try {
      kav::tools::salvage_rows(from, to);
      ADD_FAILURE() << table << ": the salvage ended as if every row were copied";
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(failure.message(),
                "the fresh copy cannot be written (Disk full); it is left as "
                "it was")
          << table;
    }
  }
}

// Close row ids and, on the table's last leaf, a few far beyond them that an index lists: a
// salvage that halved the ranges its reads cannot pass down to single row ids spent millions
// of reads on the span up to the far ones.
TEST(Salvage, FarRowIdsOnADamagedLeafCostNoMoreThanCloseOnes) {
  constexpr int kClose = 20'000;
  constexpr int kFar = 30;
  TempDir dir;
  const std::string path = dir.file("FROM.DBZ");
  {
    SqlFile db(path, SqlMode::Create);
    db.run("CREATE TABLE Rates (Zip TEXT, Rate TEXT)");
    db.run("CREATE INDEX RatesZip ON Rates (Zip)");
    db.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kClose) +
           ") INSERT INTO Rates (rowid, Zip, Rate) SELECT i, printf('%05d', i), "
           "printf('%040d', i) FROM n");
    db.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kFar) +
           ") INSERT INTO Rates (rowid, Zip, Rate) SELECT 1000000000000 + i * 1000000000, "
           "printf('9%04d', i), 'far' FROM n");
  }
  const kav::test::SqlRows ids = SqlFile(path).rows("SELECT rowid FROM Rates ORDER BY rowid");
  // The last two leaves in the tree's order, which hold the far row ids, and one in the middle.
  const auto leaves = SqlFile(path).rows(
      "SELECT pageno FROM dbstat WHERE name = 'Rates' AND pagetype = 'leaf' ORDER BY path");
  ASSERT_GT(leaves.size(), 10u);
  const std::int64_t pages = std::stoll(SqlFile(path).value("PRAGMA page_count"));
  for (const std::size_t leaf : {leaves.size() / 2, leaves.size() - 2, leaves.size() - 1})
    kav::test::damage_page(path, std::stol(leaves[leaf].at(0)));
  const auto readable =
      kav::test::rows_found(path, "SELECT rowid, * FROM Rates WHERE rowid = ?1", ids);
  ASSERT_LT(readable.size(), ids.size());

  Connection from(path, OpenMode::Existing);
  Connection to(dir.file("TO.DBZ"), OpenMode::Scratch);
  const auto salvage = kav::tools::salvage_rows(from, to);
  ASSERT_EQ(salvage.tables.size(), 1u);
  const auto& rates = salvage.tables.front();
  EXPECT_EQ(rates.kept, static_cast<std::int64_t>(readable.size()));
  EXPECT_EQ(SqlFile(dir.file("TO.DBZ")).lines("SELECT rowid, * FROM Rates ORDER BY rowid"),
            readable);
  // A few reads a page, a range's share at each damaged page, and one a row the index lists.
  EXPECT_LE(rates.reads, 4 * pages + 3 * 600 + kClose + kFar) << pages << " pages";
}

// A table without row ids with two damaged leaves: what lies between them is read from the keys
// that divide its pages, also when a leaf of its index is damaged as well; an index read to its
// end counts what was lost.
TEST(Salvage, ATableWithoutRowIdsKeepsWhatLiesBetweenTwoDamagedLeaves) {
  constexpr int kRows = 20'000;
  for (const bool index_damaged : {false, true}) {
    SCOPED_TRACE(index_damaged ? "a leaf of the index damaged too" : "the index intact");
    TempDir dir;
    const std::string path = dir.file("FROM.DBZ");
    {
      SqlFile db(path, SqlMode::Create);
      db.run(
          "CREATE TABLE Changes (batch INTEGER, zip TEXT, rate TEXT, PRIMARY KEY (batch, zip)) "
          "WITHOUT ROWID");
      db.run("CREATE INDEX ChangesZip ON Changes (zip, batch)");
      db.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kRows) +
             ") INSERT INTO Changes SELECT i / 100, printf('%05d', i), printf('%030d', i) FROM n");
    }
    const auto keys = SqlFile(path).rows("SELECT batch, zip FROM Changes ORDER BY batch, zip");
    const auto rows = SqlFile(path).lines("SELECT * FROM Changes");
    const std::set<std::string> before(rows.begin(), rows.end());
    const auto leaves = kav::test::leaf_pages(path, "Changes");
    ASSERT_GT(leaves.size(), 10u);
    kav::test::damage_page(path, leaves[leaves.size() / 3]);
    kav::test::damage_page(path, leaves[leaves.size() * 2 / 3]);
    if (index_damaged) {
      const auto index = kav::test::leaf_pages(path, "ChangesZip");
      kav::test::damage_page(path, index[index.size() / 2]);
    }
    const auto readable =
        kav::test::rows_found(path, "SELECT * FROM Changes WHERE batch = ?1 AND zip = ?2", keys);
    ASSERT_LT(readable.size(), keys.size());
    ASSERT_GT(readable.size(), keys.size() * 9 / 10);

    Connection from(path, OpenMode::Existing);
    Connection to(dir.file("TO.DBZ"), OpenMode::Scratch);
    const auto salvage = kav::tools::salvage_rows(from, to);
    ASSERT_EQ(salvage.tables.size(), 1u);
    const auto& changes = salvage.tables.front();
    // Every row a lookup finds, and the entries of interior pages that a lookup passes by on
    // its way to a damaged leaf; nothing the file did not hold.
    const auto kept =
        SqlFile(dir.file("TO.DBZ")).lines("SELECT * FROM Changes ORDER BY batch, zip");
    const std::set<std::string> kept_rows(kept.begin(), kept.end());
    for (const auto& row : readable) EXPECT_TRUE(kept_rows.contains(row)) << row;
    for (const auto& row : kept) EXPECT_TRUE(before.contains(row)) << row;
    EXPECT_LE(kept.size(), readable.size() + 10);
    EXPECT_EQ(changes.kept, static_cast<std::int64_t>(kept.size()));
    EXPECT_EQ(changes.lost,
              index_damaged ? -1 : static_cast<std::int64_t>(keys.size() - kept.size()));
  }
}

}  // namespace
