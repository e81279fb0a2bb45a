#include "rates/journal.h"

#include <pwd.h>
#include <unistd.h>

#include <utility>

#include "common/cp850.h"
#include "store/file_statement.h"

namespace kav::rates {

using store::FileStatement;

namespace {

std::string stored(std::string_view cp850) {
  return cp850_to_utf8(cp850);
}

std::optional<std::string> stored_optional(const std::optional<std::string>& cp850) {
  if (!cp850) return std::nullopt;
  return stored(*cp850);
}

std::optional<std::string> read_text(const FileStatement& row, int column) {
  auto text = row.optional_text(column);
  if (text) *text = utf8_to_cp850(*text);
  return text;
}

std::string login_name() {
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr)
    return entry->pw_name;
  return "uid " + std::to_string(getuid());
}

void create_journal(store::TableStore& store, int table) {
  FileStatement(store, table,
                "CREATE TABLE IF NOT EXISTS TAXbatch (id INTEGER PRIMARY KEY, time TEXT NOT NULL, "
                "login TEXT NOT NULL, program TEXT NOT NULL, target_kind TEXT NOT NULL, "
                "target TEXT NOT NULL, change TEXT NOT NULL, outcome TEXT NOT NULL, "
                "count INTEGER NOT NULL)")
      .next_row();
  FileStatement(store, table,
                "CREATE TABLE IF NOT EXISTS TAXchange (batch INTEGER NOT NULL, "
                "zip TEXT NOT NULL, old_rate TEXT, new_rate TEXT)")
      .next_row();
  FileStatement(store, table, "CREATE INDEX IF NOT EXISTS TAXbatch_time ON TAXbatch (time)")
      .next_row();
  FileStatement(store, table, "CREATE INDEX IF NOT EXISTS TAXchange_batch ON TAXchange (batch)")
      .next_row();
  FileStatement(store, table, "CREATE INDEX IF NOT EXISTS TAXchange_zip ON TAXchange (zip, batch)")
      .next_row();
}

// The batch columns in the order read_batch_row reads them, from column `first` on.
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
  return batch;
}

JournalRow read_change_row(const FileStatement& row) {
  return {row.integer(0), *read_text(row, 1), read_text(row, 2), read_text(row, 3)};
}

}  // namespace

std::string_view outcome_name(BatchOutcome outcome) {
  switch (outcome) {
    case BatchOutcome::Complete:
      return "complete";
    case BatchOutcome::Break:
      return "break";
    case BatchOutcome::Failure:
      break;
  }
  return "failure";
}

bool has_journal(store::TableStore& store, int table) {
  FileStatement query(store, table,
                      "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                      "name IN ('TAXbatch', 'TAXchange')");
  return query.next_row() && query.integer(0) == 2;
}

BatchWriter::BatchWriter(store::TableStore& store, int table, BatchHeader header)
    : store_(store), table_(table), header_(std::move(header)) {}

void BatchWriter::start() {
  if (!has_journal(store_, table_)) create_journal(store_, table_);
  FileStatement insert(store_, table_,
                       "INSERT INTO TAXbatch (time, login, program, target_kind, target, change, "
                       "outcome, count) VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?1, ?2, "
                       "?3, ?4, ?5, 'failure', 0) RETURNING id");
  insert.bind(1, stored(login_name()));
  insert.bind(2, stored(header_.program));
  insert.bind(3, stored(header_.target_kind));
  insert.bind(4, stored(header_.target));
  insert.bind(5, stored(header_.change));
  insert.next_row();
  id_ = insert.integer(0);
}

void BatchWriter::add_row(std::string_view zip, const std::optional<std::string>& old_rate,
                          const std::optional<std::string>& new_rate,
                          const std::function<void()>& write) {
  if (id_ == 0) start();
  {
    FileStatement insert(store_, table_,
                         "INSERT INTO TAXchange (batch, zip, old_rate, new_rate) "
                         "VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, id_);
    insert.bind(2, stored(zip));
    insert.bind_optional(3, stored_optional(old_rate));
    insert.bind_optional(4, stored_optional(new_rate));
    insert.next_row();
    pending_ = insert.inserted_rowid();
  }
  write();
  pending_.reset();
  ++rows_;
}

void BatchWriter::finish(BatchOutcome outcome) {
  if (id_ == 0) return;
  if (pending_) {
    FileStatement drop(store_, table_, "DELETE FROM TAXchange WHERE _rowid_ = ?1");
    drop.bind(1, *pending_);
    drop.next_row();
    pending_.reset();
  }
  FileStatement update(store_, table_,
                       "UPDATE TAXbatch SET outcome = ?1, count = ?2 WHERE id = ?3");
  update.bind(1, std::string(outcome_name(outcome)));
  update.bind(2, rows_);
  update.bind(3, id_);
  update.next_row();
}

std::vector<Batch> read_batches(store::TableStore& store, int table, const BatchFilter& filter) {
  std::vector<Batch> batches;
  if (!has_journal(store, table)) return batches;
  FileStatement query(store, table,
                      "SELECT id, time, login, program, target_kind, target, change, outcome, "
                      "count FROM TAXbatch WHERE time >= ?1 ORDER BY id DESC LIMIT ?2");
  query.bind(1, filter.since.value_or(""));
  query.bind(2, filter.limit > 0 ? filter.limit : std::int64_t{-1});
  while (query.next_row()) batches.push_back(read_batch_row(query, 0));
  return batches;
}

std::optional<Batch> read_batch(store::TableStore& store, int table, std::int64_t id) {
  if (!has_journal(store, table)) return std::nullopt;
  FileStatement query(store, table,
                      "SELECT id, time, login, program, target_kind, target, change, outcome, "
                      "count FROM TAXbatch WHERE id = ?1");
  query.bind(1, id);
  if (!query.next_row()) return std::nullopt;
  return read_batch_row(query, 0);
}

std::vector<JournalRow> batch_rows(store::TableStore& store, int table, std::int64_t id) {
  std::vector<JournalRow> rows;
  if (!has_journal(store, table)) return rows;
  FileStatement query(store, table,
                      "SELECT batch, zip, old_rate, new_rate FROM TAXchange WHERE batch = ?1 "
                      "ORDER BY _rowid_");
  query.bind(1, id);
  while (query.next_row()) rows.push_back(read_change_row(query));
  return rows;
}

std::vector<ZipChange> zip_changes(store::TableStore& store, int table, std::string_view zip,
                                   std::int64_t limit) {
  std::vector<ZipChange> changes;
  if (!has_journal(store, table)) return changes;
  FileStatement query(store, table,
                      "SELECT c.batch, c.zip, c.old_rate, c.new_rate, b.id, b.time, b.login, "
                      "b.program, b.target_kind, b.target, b.change, b.outcome, b.count "
                      "FROM TAXchange AS c JOIN TAXbatch AS b ON b.id = c.batch "
                      "WHERE c.zip = ?1 ORDER BY c.batch DESC, c._rowid_ DESC LIMIT ?2");
  query.bind(1, stored(zip));
  query.bind(2, limit > 0 ? limit : std::int64_t{-1});
  while (query.next_row()) changes.push_back({read_change_row(query), read_batch_row(query, 4)});
  return changes;
}

std::vector<std::string> rewritten_later(store::TableStore& store, int table, std::int64_t id) {
  std::vector<std::string> zips;
  if (!has_journal(store, table)) return zips;
  FileStatement query(store, table,
                      "SELECT DISTINCT mine.zip FROM TAXchange AS mine WHERE mine.batch = ?1 AND "
                      "EXISTS (SELECT 1 FROM TAXchange AS later WHERE later.zip = mine.zip AND "
                      "later.batch > ?1) ORDER BY mine.zip");
  query.bind(1, id);
  while (query.next_row()) zips.push_back(*read_text(query, 0));
  return zips;
}

}  // namespace kav::rates
