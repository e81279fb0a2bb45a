// Our tables beside TAXinfo as this system makes them (the journal, the pending changes, the
// calendar, the jurisdictions and their boundaries):
// the shapes it made them in pass, and a table of another shape - each case one change to the
// table as made - is refused naming what differs. The journal's writes check what they made:
// a batch without a whole-number id, or a row that a conflict clause ignored, fails.
#include "rates/own_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "common/records.h"
#include "rates/journal.h"
#include "rates/journaled_unit.h"
#include "rates/jurisdiction_tables.h"
#include "rates/pending_changes.h"
#include "rates/rate_tables.h"
#include "rates/zip_part_table.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::rates::kTaxTable;
using kav::test::SqlFile;
using kav::test::TempDir;

const kav::rates::BatchHeader kHeader{"test", "state", "TX", "+1"};

// A tax file of the test's own, open in a store as the programs open it.
class TaxFile {
 public:
  TaxFile() {
    kav::test::write_tax_database(dir_.path(), 20);
    store_.open_table(path(), "TAXinfo", kTaxTable, kav::kTaxLayout);
  }

  std::string path() const { return dir_.file("TAX.DBZ"); }
  kav::store::TableStore& store() { return store_; }

  // The journal with one batch, the pending changes' table, the jurisdictions' and the kept
  // parts', as the programs make them.
  void make_our_tables() {
    kav::rates::journaled_unit(store_, kTaxTable, kHeader,
                               [](kav::rates::BatchWriter& writer) { writer.open(); });
    store_.begin_work();
    kav::rates::create_pending_table(store_, kTaxTable);
    kav::rates::create_jurisdiction_tables(store_, kTaxTable);
    kav::rates::ZipPartLists parts;
    parts.start("00001");
    parts.add({kav::rates::JurisdictionKind::State, 0, "TX", 62500});
    kav::rates::replace_zip_parts(store_, kTaxTable, parts);
    store_.commit_work();
  }

  void run(const std::string& sql) const {
    SqlFile(path(), kav::test::SqlMode::ReadWrite).run(sql);
  }

  // The table made again from its statement with `from` replaced by `to`, with its indexes.
  void remake(const std::string& table, const std::string& from, const std::string& to) const {
    SqlFile file(path(), kav::test::SqlMode::ReadWrite);
    std::string sql = file.value("SELECT sql FROM sqlite_schema WHERE name = ?1", {table});
    const auto at = sql.find(from);
    ASSERT_NE(at, std::string::npos) << sql;
    sql.replace(at, from.size(), to);
    const auto indexes = file.lines(
        "SELECT sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql NOT NULL",
        {table});
    file.run("DROP TABLE " + table);
    file.run(sql);
    for (const auto& index : indexes) file.run(index);
  }

  // The check's message; empty when it passes.
  std::string refusal() {
    try {
      kav::rates::check_own_tables(store_, kTaxTable);
    } catch (const kav::Failure& failure) {
      return failure.message();
    }
    return "";
  }

 private:
  TempDir dir_;
  kav::store::TableStore store_;
};

std::string quoted_fact(const std::string& fact) {
  return fact == "nothing" ? fact : "\"" + fact + "\"";
}

TEST(OwnTables, TheShapesWeMakeOrMadePass) {
  TaxFile tax;
  EXPECT_EQ(tax.refusal(), "") << "without the tables";
  tax.make_our_tables();
  EXPECT_EQ(tax.refusal(), "") << "as made";
  EXPECT_EQ(kav::rates::stored_shape(tax.store(), kTaxTable, "TAXchange").front(),
            "table TAXchange WITHOUT ROWID");
  // In a file made before versions were kept: before batches kept an accepted review's note,
  // before they kept the day they are in force from, and before the rows were kept without row
  // ids, found by an index of zip codes.
  tax.run("PRAGMA user_version = 0");
  tax.remake("TAXbatch", ", note TEXT)", ")");
  EXPECT_EQ(tax.refusal(), "") << "before the note";
  tax.run("PRAGMA user_version = 0");
  tax.remake("TAXbatch", ", in_force TEXT, note TEXT)", ")");
  tax.remake("TAXchange", ", previous INTEGER, PRIMARY KEY (batch, zip)) WITHOUT ROWID", ")");
  tax.run(
      "DROP TABLE TAXlatest; CREATE INDEX TAXchange_batch ON TAXchange (batch); "
      "CREATE INDEX TAXchange_zip ON TAXchange (zip, batch)");
  EXPECT_EQ(tax.refusal(), "") << "as made before";
  // The check brought the file up to date, and the next batch keeps the tables it finds.
  EXPECT_EQ(SqlFile(tax.path()).value("PRAGMA user_version"), "4");
  tax.make_our_tables();
  EXPECT_EQ(tax.refusal(), "") << "with the column added";
  // A shape made before, in a file of this version, is another program's.
  tax.remake("TAXbatch", ", note TEXT)", ")");
  EXPECT_EQ(tax.refusal(),
            "TAX.DBZ is refused: its table TAXbatch is not as this system makes it (\"index "
            "TAXbatch_time (time)\" where \"column note TEXT\" belongs); nothing was written");
}

// In a file made before versions were kept, the pending changes' table as first made and with
// each column it gained after, in their order, passes and is brought up to date.
TEST(OwnTables, AnEarlierPendingTableWithTheColumnsItHadGainedPasses) {
  const std::vector<std::string> later = {"skip_shared INTEGER NOT NULL DEFAULT 0", "accepted TEXT",
                                          "zips TEXT", "scheduled_by INTEGER",
                                          "cancelled_by INTEGER"};
  for (std::size_t kept = 0; kept <= later.size(); ++kept) {
    SCOPED_TRACE(kept);
    TaxFile tax;
    tax.make_our_tables();
    std::string dropped;
    for (std::size_t i = kept; i < later.size(); ++i) dropped += ", " + later[i];
    if (!dropped.empty()) tax.remake("TAXpending", dropped + ",", ",");
    tax.run("PRAGMA user_version = 0");
    EXPECT_EQ(tax.refusal(), "");
    EXPECT_EQ(kav::rates::stored_shape(tax.store(), kTaxTable, "TAXpending").size(), 20u);
  }
}

TEST(OwnTables, ALaterColumnWithoutTheOnesBeforeItIsRefused) {
  TaxFile tax;
  tax.make_our_tables();
  tax.remake("TAXpending",
             ", skip_shared INTEGER NOT NULL DEFAULT 0, accepted TEXT, zips TEXT, scheduled_by "
             "INTEGER, cancelled_by INTEGER,",
             ", zips TEXT,");
  tax.run("PRAGMA user_version = 0");
  EXPECT_NE(tax.refusal().find("its table TAXpending is not as this system makes it (\"column "
                               "zips TEXT\" where \"column skip_shared"),
            std::string::npos)
      << tax.refusal();
}

TEST(OwnTables, AnyOtherShapeIsRefusedNamingWhatDiffers) {
  struct Case {
    const char* name;
    const char* table;
    const char* from;  // the change to the table's statement; none when empty
    const char* to;
    const char* then;  // statements run after, when any
    const char* found;
    const char* belongs;
  };
  const Case cases[] = {
      {"a TEXT id", "TAXbatch", "id INTEGER PRIMARY KEY", "id TEXT PRIMARY KEY", "",
       "column id TEXT KEY 1", "column id INTEGER KEY 1"},
      {"an id that is no row id", "TAXbatch", "id INTEGER PRIMARY KEY", "id INT PRIMARY KEY", "",
       "column id INT KEY 1", "column id INTEGER KEY 1"},
      {"a column more", "TAXbatch", "note TEXT", "note TEXT, extra TEXT", "", "column extra TEXT",
       "index TAXbatch_time (time)"},
      {"a NOT NULL less", "TAXbatch", "time TEXT NOT NULL", "time TEXT", "", "column time TEXT",
       "column time TEXT NOT NULL"},
      {"an index missing", "TAXbatch", "", "", "DROP INDEX TAXbatch_time", "nothing",
       "index TAXbatch_time (time)"},
      {"an index of another program", "TAXbatch", "", "",
       "CREATE UNIQUE INDEX Logins ON TAXbatch (login)", "unique index Logins (login)",
       "index TAXbatch_time (time)"},
      {"another collation", "TAXbatch", "time TEXT NOT NULL", "time TEXT NOT NULL COLLATE NOCASE",
       "", "index TAXbatch_time (time COLLATE NOCASE)", "index TAXbatch_time (time)"},
      {"a view", "TAXbatch", "", "", "DROP TABLE TAXbatch; CREATE VIEW TAXbatch AS SELECT 1 AS id",
       "view TAXbatch", "table TAXbatch"},
      {"the key in another order", "TAXchange", "PRIMARY KEY (batch, zip)",
       "PRIMARY KEY (zip, batch)", "", "column batch INTEGER NOT NULL KEY 2",
       "column batch INTEGER NOT NULL KEY 1"},
      {"a strict table", "TAXchange", "WITHOUT ROWID", "WITHOUT ROWID, STRICT", "",
       "table TAXchange WITHOUT ROWID STRICT", "table TAXchange WITHOUT ROWID"},
      {"a zip code index on some rows", "TAXchange", "", "",
       "CREATE INDEX TAXchange_zip ON TAXchange (zip, batch) WHERE batch > 1",
       "index TAXchange_zip on some rows (zip, batch)",
       "unique index sqlite_autoindex_TAXchange_1 of the key (batch, zip)"},
      {"newest rows with row ids", "TAXlatest", ") WITHOUT ROWID", ")", "", "table TAXlatest",
       "table TAXlatest WITHOUT ROWID"},
      {"a zone that may be missing", "TAXcalendar", "zone TEXT NOT NULL", "zone TEXT", "",
       "column zone TEXT", "column zone TEXT NOT NULL"},
      {"a status that is a number", "TAXpending", "status TEXT", "status INTEGER", "",
       "column status INTEGER NOT NULL DEFAULT 'pending'",
       "column status TEXT NOT NULL DEFAULT 'pending'"},
      {"another default", "TAXpending", "DEFAULT 'pending'", "DEFAULT 'applied'", "",
       "column status TEXT NOT NULL DEFAULT 'applied'",
       "column status TEXT NOT NULL DEFAULT 'pending'"},
      {"a rate kept as text", "TAXjurisdiction", "general INTEGER", "general TEXT", "",
       "column general TEXT NOT NULL", "column general INTEGER NOT NULL"},
      {"a range index without the kind", "TAXboundary", "", "",
       "DROP INDEX TAXboundary_range; CREATE INDEX TAXboundary_range ON TAXboundary (low)",
       "index TAXboundary_range (low)", "index TAXboundary_range (kind, low)"},
      {"a part's rate kept as text", "TAXzippart", "rate INTEGER", "rate TEXT", "",
       "column rate TEXT NOT NULL", "column rate INTEGER NOT NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxFile tax;
    tax.make_our_tables();
    if (*c.from != '\0') tax.remake(c.table, c.from, c.to);
    if (*c.then != '\0') tax.run(c.then);
    EXPECT_EQ(tax.refusal(), std::string("TAX.DBZ is refused: its table ") + c.table +
                                 " is not as this system makes it (" + quoted_fact(c.found) +
                                 " where " + quoted_fact(c.belongs) +
                                 " belongs); nothing was written");
  }
}

TEST(OwnTables, ABatchWithoutAWholeNumberIdFails) {
  TaxFile tax;
  tax.run(
      "CREATE TABLE TAXbatch (id TEXT PRIMARY KEY, time TEXT NOT NULL, login TEXT NOT NULL, "
      "program TEXT NOT NULL, target_kind TEXT NOT NULL, target TEXT NOT NULL, change TEXT "
      "NOT NULL, outcome TEXT NOT NULL, count INTEGER NOT NULL, in_force TEXT, note TEXT);"
      "CREATE TABLE TAXchange (batch INTEGER NOT NULL, zip TEXT NOT NULL, old_rate TEXT, "
      "new_rate TEXT, PRIMARY KEY (batch, zip)) WITHOUT ROWID");
  tax.store().begin_work();
  kav::rates::BatchWriter writer(tax.store(), kTaxTable, kHeader);
  try {
    writer.open();
    ADD_FAILURE() << "a batch without a number, taken as " << writer.id();
  } catch (const kav::Failure& failure) {
    EXPECT_EQ(failure.message(),
              "The journal's batch was given no number: the TAXbatch or TAXchange table was "
              "changed by another program");
  }
  tax.store().rollback_work();
}

// A key that ignores a conflicting row keeps every fact of ours; the row check finds the row
// that was not kept, and the tax record is not written without it.
TEST(OwnTables, AJournalRowThatWasNotKeptFailsAndItsRecordIsNotWritten) {
  TaxFile tax;
  tax.make_our_tables();
  tax.remake("TAXchange", "PRIMARY KEY (batch, zip)",
             "PRIMARY KEY (batch, zip) ON CONFLICT IGNORE");
  tax.run("INSERT INTO TAXchange VALUES (2, '00501', '1.0000', '2.0000', NULL)");
  ASSERT_EQ(tax.refusal(), "");
  bool written = false;
  try {
    kav::rates::journaled_unit(
        tax.store(), kTaxTable, kHeader, [&](kav::rates::BatchWriter& writer) {
          writer.add_row("00501", "1.0000", "3.0000", [&] { written = true; });
        });
    ADD_FAILURE() << "the ignored row passed";
  } catch (const kav::Failure& failure) {
    EXPECT_EQ(failure.message(),
              "The journal's batch did not keep a row: the TAXbatch or TAXchange table was "
              "changed by another program");
  }
  EXPECT_FALSE(written);
  tax.store().rollback_work();
  EXPECT_EQ(SqlFile(tax.path()).lines("SELECT batch, zip FROM TAXchange ORDER BY batch"),
            (std::vector<std::string>{"2|00501"}));
}

}  // namespace
