#include "rates/journal.h"

#include <pwd.h>
#include <unistd.h>

#include <utility>

#include "common/cp850.h"
#include "common/enum_names.h"
#include "common/failure.h"
#include "rates/file_calendar.h"
#include "rates/journal_tables.h"
#include "store/file_statement.h"

namespace kav::rates {

using store::FileStatement;
using store::FixedSql;

namespace {

std::string stored(std::string_view cp850) {
  return cp850_to_utf8(cp850);
}

std::optional<std::string> read_text(const FileStatement& row, int column) {
  auto text = row.optional_text(column);
  if (text) *text = utf8_to_cp850(*text);
  return text;
}

// The batch columns in the order read_batch_row reads them.
constexpr char kBatchColumns[] =
    "id, time, login, program, target_kind, target, change, outcome, count, in_force";

constexpr auto kBatches = store::join_sql("SELECT ", kBatchColumns,
                                          " FROM TAXbatch WHERE time >= ?1 ORDER BY id DESC "
                                          "LIMIT ?2");
constexpr auto kOneBatch =
    store::join_sql("SELECT ", kBatchColumns, " FROM TAXbatch WHERE id = ?1");
// The zip code's chain from its newest row; each link names an earlier batch, so a chain
// damaged by hand into a loop still ends.
constexpr auto kZipChanges = store::join_sql(
    "WITH RECURSIVE chain (batch) AS (SELECT batch FROM TAXlatest WHERE zip = ?1 UNION ALL "
    "SELECT c.previous FROM chain JOIN TAXchange AS c ON c.batch = chain.batch AND c.zip = ?1 "
    "WHERE c.previous < c.batch) "
    "SELECT c.batch, c.zip, c.old_rate, c.new_rate, ",
    kBatchColumns,
    " FROM chain JOIN TAXchange AS c ON c.batch = chain.batch AND c.zip = ?1 "
    "JOIN TAXbatch AS b ON b.id = c.batch ORDER BY c.batch DESC LIMIT ?2");

// The batch columns from column `first` on. The day the batch is in force from is the one
// written when there is one, otherwise the day of its time.
Batch read_batch_row(const FileStatement& row, int first) {
  Batch batch;
  batch.id = row.integer(first);
  batch.time = row.text(first + 1);
  batch.login = *read_text(row, first + 2);
  batch.header.program = *read_text(row, first + 3);
  batch.header.target_kind = *read_text(row, first + 4);
  batch.header.target = *read_text(row, first + 5);
  batch.header.change = *read_text(row, first + 6);
  batch.outcome = row.text(first + 7);
  batch.count = row.integer(first + 8);
  if (row.is_null(first + 9)) {
    batch.in_force = local_date_of_stamp(batch.time);
    return batch;
  }
  try {
    batch.in_force = parse_date(row.text(first + 9));
  } catch (const Failure&) {
    throw Failure("Batch " + std::to_string(batch.id) +
                  " cannot be read: the TAXbatch table was changed by another program");
  }
  return batch;
}

// A write of the batch that did not do what it says: the file's tables are not as we make them
// (a conflict clause of another program's that ignores a row, an id that is no number).
[[noreturn]] void changed_elsewhere(std::string_view what) {
  throw Failure("The journal's batch " + std::string(what) +
                ": the TAXbatch or TAXchange table was changed by another program");
}

// Runs a statement, which must change exactly `rows` rows (a row's, one), and makes it ready
// for the next.
void run_once(FileStatement& statement, std::string_view what, std::size_t rows = 1) {
  try {
    statement.next_row();
    if (static_cast<std::size_t>(statement.changes()) != rows) changed_elsewhere(what);
  } catch (...) {
    statement.reset();
    throw;
  }
  statement.reset();
}

JournalRow read_change_row(const FileStatement& row) {
  return {row.integer(0), *read_text(row, 1), read_text(row, 2), read_text(row, 3)};
}

constexpr NameTable<BatchOutcome, 3> kOutcomeNames = {{
    {BatchOutcome::Complete, "complete"},
    {BatchOutcome::Break, "break"},
    {BatchOutcome::Failure, "failure"},
}};

}  // namespace

std::string login_name() {
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr)
    return entry->pw_name;
  return "uid " + std::to_string(getuid());
}

std::string_view outcome_name(BatchOutcome outcome) {
  return name_of(kOutcomeNames, outcome);
}

bool has_journal(store::TableStore& store, int table) {
  FileStatement query(store, table,
                      "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                      "name IN ('TAXbatch', 'TAXchange', 'TAXlatest')");
  return query.next_row() && query.integer(0) == 3;
}

BatchWriter::BatchWriter(store::TableStore& store, int table, BatchHeader header)
    : store_(store), table_(table), header_(std::move(header)) {}

BatchWriter::~BatchWriter() = default;

void BatchWriter::open() {
  if (id_ == 0) start();
}

void BatchWriter::start() {
  if (!has_journal(store_, table_)) create_journal_tables(store_, table_);
  keep_file_zone(store_, table_);
  FileStatement insert(store_, table_,
                       "INSERT INTO TAXbatch (time, login, program, target_kind, target, change, "
                       "outcome, count, in_force, note) VALUES (?8, ?1, ?2, ?3, ?4, ?5, 'failure', "
                       "0, ?6, ?7) RETURNING id, typeof(id) = 'integer' AND id > 0");
  // One reading of the clock for both, so a batch written at midnight is in force from the day
  // of its own time.
  const Moment now = clock_now();
  insert.bind(1, stored(login_name()));
  insert.bind(2, stored(header_.program));
  insert.bind(3, stored(header_.target_kind));
  insert.bind(4, stored(header_.target));
  insert.bind(5, stored(header_.change));
  insert.bind(6, date_text(header_.in_force.value_or(local_date(now))));
  insert.bind_optional(
      7, header_.note.empty() ? std::nullopt : std::optional<std::string>(stored(header_.note)));
  insert.bind(8, utc_stamp(now));
  if (!insert.next_row() || insert.integer(1) == 0) changed_elsewhere("was given no number");
  id_ = insert.integer(0);
}

void BatchWriter::insert_row(std::string_view zip, const std::optional<std::string>& old_rate,
                             const std::optional<std::string>& new_rate) {
  if (id_ == 0) start();
  if (!insert_) {
    // The row links to the zip code's newest before it, and becomes the newest.
    constexpr store::FixedSql kInsert =
        "INSERT INTO TAXchange (batch, zip, old_rate, new_rate, previous) VALUES (?1, ?2, ?3, "
        "?4, (SELECT batch FROM TAXlatest WHERE zip = ?2))";
    constexpr store::FixedSql kLatest =
        "INSERT INTO TAXlatest (zip, batch) VALUES (?2, ?1) ON CONFLICT (zip) DO UPDATE SET "
        "batch = excluded.batch";
    insert_ = std::make_unique<FileStatement>(store_, table_, kInsert);
    latest_ = std::make_unique<FileStatement>(store_, table_, kLatest);
  }
  const std::string_view stored_zip = cp850_as_utf8(zip, pending_zip_);
  insert_->bind(1, id_);
  insert_->bind(2, stored_zip);
  for (const auto& [parameter, rate] : {std::pair{3, &old_rate}, std::pair{4, &new_rate}}) {
    if (*rate) {
      insert_->bind(parameter, cp850_as_utf8(**rate, converted_));
    } else {
      insert_->bind_optional(parameter, std::nullopt);
    }
  }
  run_once(*insert_, "did not keep a row");
  latest_->bind(1, id_);
  latest_->bind(2, stored_zip);
  try {
    run_once(*latest_, "did not keep a zip code's newest row");
  } catch (...) {
    // The row goes with it; a row left behind without its place in the chain fails the batch.
    try {
      drop_row(stored_zip);
    } catch (...) {
      unjournaled_ = true;
    }
    throw;
  }
  if (stored_zip.data() != pending_zip_.data()) pending_zip_.assign(stored_zip);
}

void BatchWriter::drop_row(std::string_view stored_zip) {
  FileStatement drop(store_, table_,
                     "DELETE FROM TAXchange WHERE batch = ?1 AND zip = ?2 RETURNING previous");
  drop.bind(1, id_);
  drop.bind(2, stored_zip);
  if (!drop.next_row()) changed_elsewhere("did not drop a row");
  const std::optional<std::int64_t> previous =
      drop.is_null(0) ? std::nullopt : std::optional(drop.integer(0));
  // The zip code's newest row is the one before again, or none.
  FileStatement head(store_, table_,
                     previous ? FixedSql("UPDATE TAXlatest SET batch = ?3 WHERE zip = ?2 AND "
                                         "batch = ?1")
                              : FixedSql("DELETE FROM TAXlatest WHERE zip = ?2 AND batch = ?1"));
  head.bind(1, id_);
  head.bind(2, stored_zip);
  if (previous) head.bind(3, *previous);
  head.next_row();
  if (head.changes() != 1) changed_elsewhere("did not put back a zip code's newest row");
}

void BatchWriter::add_row(std::string_view zip, const std::optional<std::string>& old_rate,
                          const std::optional<std::string>& new_rate,
                          const std::function<void()>& write) {
  insert_row(zip, old_rate, new_rate);
  pending_ = true;
  write();
  pending_ = false;
  ++rows_;
}

void BatchWriter::add_written_row(std::string_view zip, const std::optional<std::string>& old_rate,
                                  const std::optional<std::string>& new_rate,
                                  const std::function<void()>& undo) {
  try {
    insert_row(zip, old_rate, new_rate);
  } catch (...) {
    try {
      undo();
    } catch (...) {
      unjournaled_ = true;
    }
    throw;
  }
  ++rows_;
}

void BatchWriter::insert_rows(const std::vector<RateRow>& rows) {
  if (!set_insert_) {
    // As insert_row's statements, a row for each place of the lists.
    constexpr store::FixedSql kInsert =
        "INSERT INTO TAXchange (batch, zip, old_rate, new_rate, previous) SELECT ?1, r.value, "
        "r.value2, r.value3, (SELECT batch FROM TAXlatest WHERE zip = r.value) FROM "
        "kavlist(?2, ?3, ?4) AS r";
    constexpr store::FixedSql kLatest =
        "INSERT INTO TAXlatest (zip, batch) SELECT value, ?1 FROM kavlist(?2) WHERE true ON "
        "CONFLICT (zip) DO UPDATE SET batch = excluded.batch";
    set_insert_ = std::make_unique<FileStatement>(store_, table_, kInsert);
    set_latest_ = std::make_unique<FileStatement>(store_, table_, kLatest);
  }
  auto& [zips, old_rates, new_rates] = set_lists_;
  for (auto* list : {&zips, &old_rates, &new_rates}) list->clear();
  for (const RateRow& row : rows) {
    zips.push_back(cp850_to_utf8(row.zip));
    old_rates.push_back(cp850_to_utf8(row.old_rate.value()));
    new_rates.push_back(cp850_to_utf8(row.new_rate.value()));
  }
  set_insert_->bind(1, id_);
  set_insert_->bind_list(2, zips);
  set_insert_->bind_list(3, old_rates);
  set_insert_->bind_list(4, new_rates);
  run_once(*set_insert_, "did not keep its rows", rows.size());
  set_latest_->bind(1, id_);
  set_latest_->bind_list(2, zips);
  run_once(*set_latest_, "did not keep its zip codes' newest rows", rows.size());
}

bool BatchWriter::add_rows(const std::vector<RateRow>& rows, const std::function<void()>& write) {
  if (rows.empty()) return true;
  if (id_ == 0) start();
  FileStatement(store_, table_, "SAVEPOINT kav_rows").next_row();
  // Nothing to take back when SQLite undid the whole unit itself (a full disk).
  const auto take_back = [&] {
    if (!FileStatement::in_live_unit(store_, table_)) return false;
    try {
      FileStatement(store_, table_, "ROLLBACK TO kav_rows").next_row();
      FileStatement(store_, table_, "RELEASE kav_rows").next_row();
    } catch (...) {
      unjournaled_ = true;
      throw;
    }
    return true;
  };
  try {
    write();
    insert_rows(rows);
  } catch (const Failure&) {
    if (!take_back()) throw;
    return false;
  } catch (...) {
    take_back();
    throw;
  }
  FileStatement(store_, table_, "RELEASE kav_rows").next_row();
  rows_ += static_cast<std::int64_t>(rows.size());
  return true;
}

void BatchWriter::finish(BatchOutcome outcome) {
  if (unjournaled_) throw Failure("A tax record was written without its journal row");
  if (id_ == 0) return;
  insert_.reset();
  latest_.reset();
  set_insert_.reset();
  set_latest_.reset();
  if (pending_) {
    drop_row(pending_zip_);
    pending_ = false;
  }
  FileStatement update(store_, table_,
                       "UPDATE TAXbatch SET outcome = ?1, count = ?2 WHERE id = ?3");
  update.bind(1, std::string(outcome_name(outcome)));
  update.bind(2, rows_);
  update.bind(3, id_);
  update.next_row();
  if (update.changes() != 1) changed_elsewhere("did not record its end");
}

std::vector<Batch> read_batches(store::TableStore& store, int table, const BatchFilter& filter) {
  std::vector<Batch> batches;
  if (!has_journal(store, table)) return batches;
  FileStatement query(store, table, kBatches.text);
  query.bind(1, filter.since.value_or(""));
  query.bind(2, filter.limit > 0 ? filter.limit : std::int64_t{-1});
  while (query.next_row()) batches.push_back(read_batch_row(query, 0));
  return batches;
}

std::optional<Batch> read_batch(store::TableStore& store, int table, std::int64_t id) {
  if (!has_journal(store, table)) return std::nullopt;
  FileStatement query(store, table, kOneBatch.text);
  query.bind(1, id);
  if (!query.next_row()) return std::nullopt;
  return read_batch_row(query, 0);
}

std::string batch_note(store::TableStore& store, int table, std::int64_t id) {
  if (!has_journal(store, table)) return {};
  FileStatement query(store, table, "SELECT note FROM TAXbatch WHERE id = ?1");
  query.bind(1, id);
  if (!query.next_row()) return {};
  return read_text(query, 0).value_or("");
}

std::vector<JournalRow> batch_rows(store::TableStore& store, int table, std::int64_t id) {
  std::vector<JournalRow> rows;
  if (!has_journal(store, table)) return rows;
  FileStatement query(store, table,
                      "SELECT batch, zip, old_rate, new_rate FROM TAXchange WHERE batch = ?1 "
                      "ORDER BY zip");
  query.bind(1, id);
  while (query.next_row()) rows.push_back(read_change_row(query));
  return rows;
}

std::vector<ZipChange> zip_changes(store::TableStore& store, int table, std::string_view zip,
                                   std::int64_t limit) {
  std::vector<ZipChange> changes;
  if (!has_journal(store, table)) return changes;
  FileStatement query(store, table, kZipChanges.text);
  query.bind(1, stored(zip));
  query.bind(2, limit > 0 ? limit : std::int64_t{-1});
  while (query.next_row()) changes.push_back({read_change_row(query), read_batch_row(query, 4)});
  return changes;
}

std::vector<std::string> rewritten_later(store::TableStore& store, int table, std::int64_t id) {
  std::vector<std::string> zips;
  if (!has_journal(store, table)) return zips;
  FileStatement query(store, table,
                      "SELECT mine.zip FROM TAXchange AS mine JOIN TAXlatest AS newest ON "
                      "newest.zip = mine.zip WHERE mine.batch = ?1 AND newest.batch > ?1 "
                      "ORDER BY mine.zip");
  query.bind(1, id);
  while (query.next_row()) zips.push_back(*read_text(query, 0));
  return zips;
}

}  // namespace kav::rates
