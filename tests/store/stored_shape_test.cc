// A table name taken by something the store cannot keep records in - a view, a table without
// row ids, an index - fails the way a table of the wrong shape does: "Invalid column" for a
// view that lacks a column of the layout, "Type mismatch" otherwise. The file is left as it
// was. A trigger's name is its own: the table is made beside it.
#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "common/records.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::test::SqlFile;
using kav::test::TempDir;

TEST(StoredShape, ANameTakenByWhatHoldsNoRecordsFailsAsAWrongShape) {
  struct Case {
    const char* what;
    const char* schema;
    const char* message;
  };
  const Case cases[] = {
      {"a view with every column",
       "CREATE TABLE Rates (ZipCode CHAR(10), TaxNum CHAR(10), Notes CHAR(100), Hold1 CHAR(10), "
       "Hold2 CHAR(10));"
       "CREATE VIEW TAXinfo AS SELECT * FROM Rates",
       "Type mismatch"},
      {"a view lacking a column",
       "CREATE TABLE Rates (ZipCode CHAR(10), TaxNum CHAR(10));"
       "CREATE VIEW TAXinfo AS SELECT * FROM Rates",
       "Invalid column"},
      {"a table without row ids",
       "CREATE TABLE TAXinfo (ZipCode CHAR(10) PRIMARY KEY, TaxNum CHAR(10), Notes CHAR(100), "
       "Hold1 CHAR(10), Hold2 CHAR(10)) WITHOUT ROWID",
       "Type mismatch"},
      {"an index", "CREATE TABLE Rates (ZipCode); CREATE INDEX taxinfo ON Rates (ZipCode)",
       "Type mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("TAX.DBZ");
    {
      kav::store::TableStore maker;
      maker.open_table(path, "Other", 1, kav::kTaxLayout);
      maker.close();
    }
    SqlFile(path, kav::test::SqlMode::ReadWrite).run(c.schema);
    const std::string bytes = kav::test::read_file(path);
    kav::store::TableStore store;
    try {
      store.open_table(path, "TAXinfo", 1, kav::kTaxLayout);
      ADD_FAILURE() << "opened";
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
    store.close();
    EXPECT_EQ(kav::test::read_file(path), bytes);
  }
}

TEST(StoredShape, ATriggerOfTheTablesNameLeavesTheNameFree) {
  TempDir dir;
  const std::string path = dir.file("TAX.DBZ");
  {
    kav::store::TableStore maker;
    maker.open_table(path, "Other", 1, kav::kTaxLayout);
    maker.close();
  }
  SqlFile(path, kav::test::SqlMode::ReadWrite)
      .run(
          "CREATE TABLE Rates (ZipCode); CREATE TRIGGER TaxInfo AFTER INSERT ON Rates BEGIN SELECT "
          "1; END");
  kav::store::TableStore store;
  store.open_table(path, "TAXinfo", 1, kav::kTaxLayout);
  store.close();
  EXPECT_EQ(SqlFile(path).value("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                "name = 'TAXinfo'"),
            "1");
}

}  // namespace
