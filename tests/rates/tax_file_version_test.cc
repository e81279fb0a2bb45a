// The tax file's version at open: a file opened read-only is never written, so one of an older
// version that holds our tables is refused and one without them is read; a journal that the
// chained layout cannot hold whole is refused with nothing written; and a row dropped from a
// batch gives its zip code's chain back its head.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "common/records.h"
#include "rates/file_versions.h"
#include "rates/journal.h"
#include "rates/journaled_unit.h"
#include "rates/rate_files.h"
#include "rates/rate_tables.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::rates::kTaxTable;
using kav::test::SqlFile;
using kav::test::TempDir;

// A journal of one batch as the programs wrote it before versions were kept: without the
// columns in_force and note, its rows found by an index of zip codes, with row ids.
constexpr char kJournalOfThen[] =
    "CREATE TABLE TAXbatch (id INTEGER PRIMARY KEY, time TEXT NOT NULL, login TEXT NOT NULL, "
    "program TEXT NOT NULL, target_kind TEXT NOT NULL, target TEXT NOT NULL, change TEXT NOT "
    "NULL, outcome TEXT NOT NULL, count INTEGER NOT NULL);"
    "CREATE TABLE TAXchange (batch INTEGER NOT NULL, zip TEXT NOT NULL, old_rate TEXT, "
    "new_rate TEXT);"
    "CREATE INDEX TAXbatch_time ON TAXbatch (time);"
    "CREATE INDEX TAXchange_batch ON TAXchange (batch);"
    "CREATE INDEX TAXchange_zip ON TAXchange (zip, batch);"
    "INSERT INTO TAXbatch VALUES (1, '2026-06-30T23:30:00Z', 'keeper', 'kavutil', 'state', "
    "'TX', '+1', 'complete', 1);"
    "INSERT INTO TAXchange VALUES (1, '00501', '6.0000', '7.0000');";

class TaxFileVersion : public ::testing::Test {
 protected:
  TaxFileVersion() {
    kav::test::write_location_database(dir_.path(), 20);
    kav::test::write_tax_database(dir_.path(), 20);
  }
  std::string tax() const { return dir_.file("TAX.DBZ"); }
  void run(const std::string& sql) const { SqlFile(tax(), kav::test::SqlMode::ReadWrite).run(sql); }
  // The message opening the files fails with; empty when they open.
  std::string refusal(kav::rates::RateFiles::Access access) const {
    kav::rates::RateFiles files;
    try {
      files.open(dir_.file("KAV.DBZ"), tax(), access);
    } catch (const kav::Failure& failure) {
      return failure.message();
    }
    return "";
  }

  TempDir dir_;
};

TEST_F(TaxFileVersion, AReadOnlyFileOfAnOlderVersionIsReadOnlyWithoutOurTables) {
  const std::string bytes = kav::test::read_file(tax());
  EXPECT_EQ(refusal(kav::rates::RateFiles::Access::ReadOnly), "") << "as kavgen makes it";
  run(kJournalOfThen);
  const std::string journaled = kav::test::read_file(tax());
  EXPECT_EQ(refusal(kav::rates::RateFiles::Access::ReadOnly),
            "TAX.DBZ is of version 0, older than this program reads (version 4), and it is "
            "opened read-only: any other kavrate command, or kavutil, brings it up to date; "
            "nothing was written");
  EXPECT_EQ(kav::test::read_file(tax()), journaled);
  EXPECT_NE(journaled, bytes);
  // Opened to write, the same file is brought up to date and then reads as this version.
  EXPECT_EQ(refusal(kav::rates::RateFiles::Access::Durable), "");
  EXPECT_EQ(SqlFile(tax()).value("PRAGMA user_version"), "4");
  EXPECT_EQ(refusal(kav::rates::RateFiles::Access::ReadOnly), "");
}

TEST_F(TaxFileVersion, AJournalHoldingAZipCodeTwiceInABatchIsRefusedWhole) {
  run(kJournalOfThen);
  run("INSERT INTO TAXchange VALUES (1, '00501', '7.0000', '8.0000')");
  const std::string bytes = kav::test::read_file(tax());
  EXPECT_EQ(refusal(kav::rates::RateFiles::Access::Durable),
            "TAX.DBZ cannot be brought up to date: its journal holds zip code 00501 twice in "
            "batch 1; nothing was written");
  EXPECT_EQ(kav::test::read_file(tax()), bytes);
}

// Brought up to date, the old batch reads with the day of its time and its row heads the zip
// code's chain; a row dropped from a later batch (its record's write failed) makes it the head
// again, and a zip code whose only row is dropped has none.
TEST_F(TaxFileVersion, ADroppedRowGivesTheChainBackItsHead) {
  run(kJournalOfThen);
  kav::rates::RateFiles files;
  files.open(dir_.file("KAV.DBZ"), tax());
  kav::store::TableStore& store = files.store();
  const auto old = kav::rates::read_batch(store, kTaxTable, 1);
  ASSERT_TRUE(old);
  EXPECT_EQ(kav::rates::date_text(old->in_force), "2026-06-30");
  struct Failed {};
  for (const char* zip : {"00501", "00502"}) {
    SCOPED_TRACE(zip);
    try {
      kav::rates::journaled_unit(store, kTaxTable, {"test", "state", "TX", "+1"},
                                 [&](kav::rates::BatchWriter& writer) {
                                   writer.add_row(zip, "7.0000", "8.0000", [] { throw Failed{}; });
                                 });
      ADD_FAILURE() << "the failed write passed";
    } catch (const Failed&) {
    }
    store.commit_work();
  }
  const std::vector<std::string> heads = {"00501|1"};
  EXPECT_EQ(SqlFile(tax()).lines("SELECT zip, batch FROM TAXlatest ORDER BY zip"), heads);
  EXPECT_EQ(SqlFile(tax()).lines("SELECT zip, batch FROM TAXchange ORDER BY batch"), heads);
  const auto changes = kav::rates::zip_changes(store, kTaxTable, "00501");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].batch.id, 1);
  EXPECT_EQ(changes[0].row.new_rate, "7.0000");
}

}  // namespace
