// The journal's tables in TAX.DBZ, as a format (journal.h reads and writes them):
//   TAXbatch  (id, time, login, program, target_kind, target, change, outcome, count, in_force,
//              note): one row a pass. id counts up from 1; time is its UTC start
//              ("2026-12-24T01:02:03Z"); login, program, target_kind, target and change say who
//              changed what, in UTF-8; outcome is "complete", "break" or "failure" and count the
//              rows it wrote; in_force the day ("2026-12-24") the change is in force from, NULL
//              in a batch written before batches kept it (the day of its time then); note what
//              it was written with beyond its change, NULL for none. Indexed by time.
//   TAXchange (batch, zip, old_rate, new_rate, previous): one row a tax record the batch wrote,
//              keyed by batch and zip code without row ids, so that a pass appends its rows at
//              the table's end. old_rate is NULL where the batch added the record, new_rate
//              where it removed it; previous is the batch of the zip code's row before this
//              one, NULL for its first: a zip code's rows form a chain, newest first.
//   TAXlatest (zip, batch): the newest batch that wrote each zip code, the head of its chain;
//              one row a zip code ever written, however old the journal.
// No index by zip code: one would take an entry per zip code at each pass, scattered over an
// index that grows with the journal, and so would the cost of a pass.
#pragma once

#include "store/table_store.h"

namespace kav::rates {

// Makes the journal's tables where they are missing.
void create_journal_tables(store::TableStore& store, int tax_table);

// The steps that bring a journal made before to its shape now (file_versions.h); each leaves a
// file without the table as it is, and each does nothing a second time.
// TAXbatch gets the columns in_force and note.
void add_batch_columns(store::TableStore& store, int tax_table);
// TAXchange (with row ids, or keyed without them, with its index by zip code and batch) becomes
// the chains of zip codes with TAXlatest their heads; every row kept.
void chain_zip_histories(store::TableStore& store, int tax_table);

}  // namespace kav::rates
