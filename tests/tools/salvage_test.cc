// The salvage of rows into a fresh file: a row the fresh table refuses is lost and counted, and
// the copy goes on; a write that fails for any other reason (a full disk) ends the salvage with a
// failure, never with a copy that silently lacks the rows after it.
#include "tools/salvage.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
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

}  // namespace
