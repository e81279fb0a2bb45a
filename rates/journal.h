// The change journal: every pass over the tax table is one batch in TAX.DBZ with one row per
// tax record it wrote, committed in the same unit of work as the records themselves. Plain
// SQLite tables, so any SQLite tool reads them (their rows in journal_tables.h):
//   TAXbatch  (id, time, login, program, target_kind, target, change, outcome, count,
//              in_force, note)
//   TAXchange (batch, zip, old_rate, new_rate, previous), keyed by batch and zip code
//   TAXlatest (zip, batch), the newest batch of each zip code
// They are made by the first batch written; a file without them has an empty journal. A batch
// written before batches kept the day they are in force from holds NULL there, and the day of
// its time stands in; a batch without a note holds NULL there.
// Texts cross this interface in code page 850, as the rates work in it, and are kept in UTF-8;
// RateFiles gives the programs its records in UTF-8 (utf8_records.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/effective_date.h"
#include "rates/pass_progress.h"
#include "rates/store_types.h"

namespace kav::rates {

enum class BatchOutcome { Complete, Break, Failure };

// The login name of the user running the program, or "uid N" without one.
std::string login_name();

// "complete", "break", "failure".
std::string_view outcome_name(BatchOutcome outcome);

// What a batch says about the change it holds, given by whoever writes it.
struct BatchHeader {
  std::string program;      // "kavutil", "kavrate", ...
  std::string target_kind;  // "state", "city", "county", "county-at", "undo", ...
  std::string target;       // the target in words: "TX", "TX AUSTIN", "batch 17"
  std::string change;       // the change as given: "+0.5", "7.25"
  // The day the change is in force from: a scheduled change's effective date, even when it is
  // applied days later; none for a change in force from the day it is made.
  std::optional<Date> in_force = std::nullopt;
  // What the batch was written with beyond its change: a review accepted, zip codes left out.
  std::string note{};
};

struct Batch {
  std::int64_t id = 0;
  std::string time;   // UTC, "2026-12-24T01:02:03Z"
  std::string login;  // the login name of the user who ran the program
  BatchHeader header;
  std::string outcome;     // an outcome_name
  std::int64_t count = 0;  // rows written
  Date in_force;           // the day the batch's change is in force from
};

// One tax record written by a batch.
struct JournalRow {
  std::int64_t batch = 0;
  std::string zip;
  std::optional<std::string> old_rate;  // none when the batch added the tax record
  std::optional<std::string> new_rate;  // none when the batch removed it (an undone addition)
};

// A batch being written within the store's open unit of work, on the file of the table opened
// under `table`. The first row makes the journal tables when missing and the batch, stamped
// then with the user's login, so a pass that writes no record leaves the file as it was. Until
// finish() the batch stands as a failure with the rows so far; an end by a break or a failure
// that leaves the unit open is recorded by finish() too, before the unit commits. Each write
// checks what it made: a batch given no whole number as its id, or a row insert, drop or update
// that changed no row, fails as a table changed by another program, never a batch taken as
// none.
class BatchWriter {
 public:
  BatchWriter(store::TableStore& store, int table, BatchHeader header);
  ~BatchWriter();
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;
  // The batch's id; 0 while no row is written.
  std::int64_t id() const { return id_; }
  // Writes the batch now, before any row: for a change that must be on record even when it
  // writes no tax record (a scheduled change whose target has no locations).
  void open();
  // Journals the row, then writes the tax record with `write`. A row whose write threw stays
  // pending and is dropped by finish(), so the batch holds exactly the records written.
  void add_row(std::string_view zip, const std::optional<std::string>& old_rate,
               const std::optional<std::string>& new_rate, const std::function<void()>& write);
  // Journals the row of a tax record `zip` already written; when that fails, `undo` puts the
  // record back as it was. A record that could not be put back fails finish(), so its unit
  // must be undone.
  void add_written_row(std::string_view zip, const std::optional<std::string>& old_rate,
                       const std::optional<std::string>& new_rate,
                       const std::function<void()>& undo);
  // Journals the rows, each with both rates, and writes their tax records with `write`, in one
  // savepoint: the rows by one statement and their zip codes' newest rows by another. False
  // when any of it failed and the savepoint was taken back, nothing of it written; a savepoint
  // that could not be taken back fails finish(), so its unit must be undone, and the failure
  // goes on.
  bool add_rows(const std::vector<RateRow>& rows, const std::function<void()>& write);
  // Sets the batch's note; before its first row.
  void set_note(std::string note) { header_.note = std::move(note); }
  // Records how the batch ended and its count of rows.
  void finish(BatchOutcome outcome);

 private:
  void start();
  void insert_row(std::string_view zip, const std::optional<std::string>& old_rate,
                  const std::optional<std::string>& new_rate);
  // Drops the batch's row of the zip code (stored form), its zip code's newest row again the
  // one before.
  void drop_row(std::string_view stored_zip);
  void insert_rows(const std::vector<RateRow>& rows);

  store::TableStore& store_;
  int table_;
  BatchHeader header_;
  std::int64_t id_ = 0;
  std::int64_t rows_ = 0;
  // The rows' insert and the update of their zip codes' newest row, prepared at the first row
  // and run for each.
  std::unique_ptr<store::FileStatement> insert_;
  std::unique_ptr<store::FileStatement> latest_;
  // The same for rows in sets, with the lists they are bound.
  std::unique_ptr<store::FileStatement> set_insert_;
  std::unique_ptr<store::FileStatement> set_latest_;
  std::vector<std::string> set_lists_[3];
  // The zip code (stored form) of a row whose write did not end, while `pending_` holds.
  bool pending_ = false;
  std::string pending_zip_;
  std::string converted_;  // a rate's stored form to bind, when not ASCII
  // A record stands written without its row.
  bool unjournaled_ = false;
};

// Reading the journal; each works outside a unit of work and gives nothing when the file has
// no journal, which none of them makes.
struct BatchFilter {
  std::optional<std::string> since;  // batches at or after this UTC time ("2026-12-24")
  std::int64_t limit = 0;            // at most this many, 0 for all
};
// Newest first.
std::vector<Batch> read_batches(store::TableStore& store, int table, const BatchFilter& filter);
std::optional<Batch> read_batch(store::TableStore& store, int table, std::int64_t id);
// The batch's note; empty when it has none.
std::string batch_note(store::TableStore& store, int table, std::int64_t id);
// In zip code order.
std::vector<JournalRow> batch_rows(store::TableStore& store, int table, std::int64_t id);
// One zip code's rows, newest first, each with its batch.
struct ZipChange {
  JournalRow row;
  Batch batch;
};
std::vector<ZipChange> zip_changes(store::TableStore& store, int table, std::string_view zip,
                                   std::int64_t limit = 0);
// The zip codes of the batch that a later batch wrote again.
std::vector<std::string> rewritten_later(store::TableStore& store, int table, std::int64_t id);
bool has_journal(store::TableStore& store, int table);

}  // namespace kav::rates
