/*
 * Makes the journal's tables in the tax file and brings older ones to their present shape, one SQL
 * statement at a time. The CREATE helpers serve both a new journal and the rebuild of an old one,
 * so the two end in the same shape. No unit of work is opened or committed here: a caller that
 * wants the steps kept or undone together has to hold one open around them.
 */
#include "rates/journal_tables.h"

#include <string>

#include "common/failure.h"
#include "common/records.h"
#include "rates/file_versions.h"
#include "rates/own_tables.h"
#include "store/file_statement.h"

namespace kav::rates {

using store::FileStatement;

namespace {

// IF NOT EXISTS leaves an older table without in_force and note, which add_batch_columns then
// adds. They stand last here because ALTER TABLE appends, so new and upgraded files share one
// column order.
void make_batch_table(store::TableStore& store, int tax_table) {
  FileStatement(store, tax_table,
                "CREATE TABLE IF NOT EXISTS TAXbatch (id INTEGER PRIMARY KEY, time TEXT NOT NULL, "
                "login TEXT NOT NULL, program TEXT NOT NULL, target_kind TEXT NOT NULL, "
                "target TEXT NOT NULL, change TEXT NOT NULL, outcome TEXT NOT NULL, "
                "count INTEGER NOT NULL, in_force TEXT, note TEXT)")
      .next_row();
  FileStatement(store, tax_table, "CREATE INDEX IF NOT EXISTS TAXbatch_time ON TAXbatch (time)")
      .next_row();
}

void make_change_tables(store::TableStore& store, int tax_table) {
  FileStatement(store, tax_table,
                "CREATE TABLE IF NOT EXISTS TAXchange (batch INTEGER NOT NULL, "
                "zip TEXT NOT NULL, old_rate TEXT, new_rate TEXT, previous INTEGER, "
                "PRIMARY KEY (batch, zip)) WITHOUT ROWID")
      .next_row();
  FileStatement(store, tax_table,
                "CREATE TABLE IF NOT EXISTS TAXlatest (zip TEXT NOT NULL PRIMARY KEY, "
                "batch INTEGER NOT NULL) WITHOUT ROWID")
      .next_row();
}

// A TAXchange with row ids could hold a zip code twice in a batch, which the key of the chained
// table cannot: such a journal is refused whole rather than kept in part.
void refuse_twice_written(store::TableStore& store, int tax_table) {
  FileStatement twice(store, tax_table,
                      "SELECT batch, zip FROM TAXchange GROUP BY batch, zip HAVING count(*) > 1 "
                      "LIMIT 1");
  if (!twice.next_row()) return;
  throw Failure(std::string(kTaxFile) + " cannot be brought up to date: its journal holds zip " +
                "code " + twice.text(1) + " twice in batch " + std::to_string(twice.integer(0)) +
                "; nothing was written");
}

}  // namespace

void create_journal_tables(store::TableStore& store, int tax_table) {
  // The heads of chains whose rows are gone would link new rows to them.
  if (!has_own_table(store, tax_table, "TAXchange"))
    FileStatement(store, tax_table, "DROP TABLE IF EXISTS TAXlatest").next_row();
  make_batch_table(store, tax_table);
  // Has to follow the drop above: IF NOT EXISTS would keep the old heads.
  make_change_tables(store, tax_table);
  stamp_tax_file_version(store, tax_table);
}

void add_batch_columns(store::TableStore& store, int tax_table) {
  if (!has_own_table(store, tax_table, "TAXbatch")) return;
  // Looked up column by column, since SQLite fails on adding a column that exists; a table with
  // one of the two gets the other.
  if (!has_column(store, tax_table, "TAXbatch", "in_force"))
    FileStatement(store, tax_table, "ALTER TABLE TAXbatch ADD COLUMN in_force TEXT").next_row();
  if (!has_column(store, tax_table, "TAXbatch", "note"))
    FileStatement(store, tax_table, "ALTER TABLE TAXbatch ADD COLUMN note TEXT").next_row();
}

// A zip code written by batches 3, 7 and 9 gets previous NULL, 3 and 7 from lag, and max(batch)
// makes 9 its head in TAXlatest.
void chain_zip_histories(store::TableStore& store, int tax_table) {
  if (!has_own_table(store, tax_table, "TAXchange")) return;
  if (has_own_table(store, tax_table, "TAXlatest") &&
      has_column(store, tax_table, "TAXchange", "previous"))
    return;
  // Comes before the first write: a repeated pair would otherwise fail on the new primary key,
  // with the old table already dropped.
  refuse_twice_written(store, tax_table);
  // Copied aside and back rather than renamed: a rename would rewrite, and so first parse, the
  // triggers and views of other programs that the file may hold.
  FileStatement(store, tax_table,
                "CREATE TEMP TABLE kav_chained AS SELECT batch, zip, old_rate, new_rate, "
                "lag(batch) OVER (PARTITION BY zip ORDER BY batch) AS previous "
                "FROM main.TAXchange")
      .next_row();
  FileStatement(store, tax_table, "DROP TABLE main.TAXchange").next_row();
  FileStatement(store, tax_table, "DROP TABLE IF EXISTS main.TAXlatest").next_row();
  // After both drops, or IF NOT EXISTS would keep the old shapes.
  make_change_tables(store, tax_table);
  FileStatement(store, tax_table,
                "INSERT INTO main.TAXchange (batch, zip, old_rate, new_rate, previous) "
                "SELECT batch, zip, old_rate, new_rate, previous FROM temp.kav_chained "
                "ORDER BY batch, zip")
      .next_row();
  FileStatement(store, tax_table,
                "INSERT INTO main.TAXlatest (zip, batch) SELECT zip, max(batch) "
                "FROM temp.kav_chained GROUP BY zip ORDER BY zip")
      .next_row();
  // A temp table lasts as long as its connection, so one left behind would make a later CREATE of
  // that name fail.
  FileStatement(store, tax_table, "DROP TABLE temp.kav_chained").next_row();
}

}  // namespace kav::rates
