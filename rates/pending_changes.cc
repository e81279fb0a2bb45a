#include "rates/pending_changes.h"

#include <array>
#include <charconv>
#include <utility>

#include "common/cp850.h"
#include "common/failure.h"

namespace kav::rates {

namespace {

constexpr std::array<std::pair<TargetKind, std::string_view>, 4> kKindWords = {{
    {TargetKind::WholeState, "state"},
    {TargetKind::CityInState, "city"},
    {TargetKind::CountyInState, "county"},
    {TargetKind::CountyAtRate, "county-at"},
}};

constexpr std::array<std::pair<PendingStatus, std::string_view>, 3> kStatusWords = {{
    {PendingStatus::Pending, "pending"},
    {PendingStatus::Applied, "applied"},
    {PendingStatus::Cancelled, "cancelled"},
}};

// The checks keep a foreign writer (the sqlite3 shell) from leaving a row the programs cannot
// read; the index serves the due changes in the order they apply.
constexpr std::string_view kCreateTable = R"(
CREATE TABLE IF NOT EXISTS TAXpending (
  id INTEGER PRIMARY KEY,
  effective TEXT NOT NULL CHECK (length(effective) = 10),
  target_kind TEXT NOT NULL CHECK (target_kind IN ('state', 'city', 'county', 'county-at')),
  state TEXT NOT NULL,
  place TEXT NOT NULL,
  at_rate TEXT NOT NULL,
  change TEXT NOT NULL,
  login TEXT NOT NULL,
  time TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'applied', 'cancelled')),
  batch INTEGER,
  closed_login TEXT,
  closed_time TEXT,
  CHECK ((status = 'applied') = (batch IS NOT NULL))
);
CREATE INDEX IF NOT EXISTS TAXpending_due ON TAXpending (status, effective, id);
)";

template <typename Value, std::size_t N>
std::optional<Value> value_of_word(const std::array<std::pair<Value, std::string_view>, N>& words,
                                   std::string_view word) {
  for (const auto& [value, name] : words) {
    if (name == word) return value;
  }
  return std::nullopt;
}

// A rate as text that reads back as exactly the same single-precision value.
std::string exact_rate_text(float rate) {
  std::array<char, 32> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rate,
                                 std::chars_format::general, 9)
                       .ptr;
  return std::string(buffer.data(), end);
}

[[noreturn]] void unreadable(std::int64_t id) {
  throw Failure("Pending change " + std::to_string(id) +
                " cannot be read: the TAXpending table was changed by another program");
}

PendingChange read_row(const store::Query& query) {
  PendingChange change;
  change.id = query.integer(0);
  const auto kind = value_of_word(kKindWords, query.text(2));
  const auto status = value_of_word(kStatusWords, query.text(9));
  if (!kind || !status) unreadable(change.id);
  try {
    change.effective = parse_date(query.text(1));
  } catch (const Failure&) {
    unreadable(change.id);
  }
  change.target.kind = *kind;
  change.target.state = utf8_to_cp850(query.text(3));
  change.target.place = utf8_to_cp850(query.text(4));
  if (*kind == TargetKind::CountyAtRate)
    change.target.existing_rate = existing_rate_value(query.text(5));
  change.change_text = utf8_to_cp850(query.text(6));
  change.entered_by = query.text(7);
  change.entered_at = query.text(8);
  change.status = *status;
  change.batch = query.is_null(10) ? 0 : query.integer(10);
  change.closed_by = query.text(11);
  change.closed_at = query.text(12);
  return change;
}

// The changes, all of them or only those still pending, and only those on or before a day
// when one is given, in the order they apply. ISO dates of four-digit years sort as text in the
// order of the days.
std::vector<PendingChange> read_changes(store::Connection& tax_file, bool only_pending,
                                        std::optional<Date> day) {
  if (!has_pending_table(tax_file)) return {};
  store::Query query(tax_file,
                     "SELECT id, effective, target_kind, state, place, at_rate, change, login, "
                     "time, status, batch, closed_login, closed_time FROM TAXpending "
                     "WHERE (?1 = 0 OR status = 'pending') AND (?2 IS NULL OR effective <= ?2) "
                     "ORDER BY effective, id");
  query.bind_int64(1, only_pending ? 1 : 0);
  // Left unbound, the day is NULL.
  if (day) query.bind_text(2, date_text(*day));
  std::vector<PendingChange> changes;
  while (query.next_row()) changes.push_back(read_row(query));
  return changes;
}

// Closes a change that is still pending, as applied by a batch or as cancelled; whether it was
// still pending.
bool close_pending(store::Connection& tax_file, std::int64_t id, PendingStatus status,
                   std::optional<std::int64_t> batch, std::string_view who, std::string_view when) {
  store::Query query(tax_file,
                     "UPDATE TAXpending SET status = ?2, batch = ?3, closed_login = ?4, "
                     "closed_time = ?5 WHERE id = ?1 AND status = 'pending'");
  query.bind_int64(1, id);
  query.bind_text(2, status_word(status));
  // Left unbound, the batch is NULL.
  if (batch) query.bind_int64(3, *batch);
  query.bind_text(4, who);
  query.bind_text(5, when);
  query.next_row();
  return query.changes() == 1;
}

}  // namespace

std::string_view target_kind_word(TargetKind kind) {
  for (const auto& [value, word] : kKindWords) {
    if (value == kind) return word;
  }
  return {};
}

std::string_view status_word(PendingStatus status) {
  for (const auto& [value, word] : kStatusWords) {
    if (value == status) return word;
  }
  return {};
}

RateChange change_of(const PendingChange& change) {
  return split_change(change.change_text);
}

bool has_pending_table(store::Connection& tax_file) {
  store::Query query(tax_file,
                     "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = "
                     "'TAXpending' COLLATE NOCASE");
  return query.next_row();
}

void create_pending_table(store::Connection& tax_file) {
  tax_file.execute(std::string(kCreateTable));
}

std::int64_t add_pending_change(store::Connection& tax_file, const PendingChange& change) {
  create_pending_table(tax_file);
  store::Query query(tax_file,
                     "INSERT INTO TAXpending (effective, target_kind, state, place, at_rate, "
                     "change, login, time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  const RateTarget& target = change.target;
  query.bind_text(1, date_text(change.effective));
  query.bind_text(2, target_kind_word(target.kind));
  query.bind_text(3, cp850_to_utf8(target.state));
  query.bind_text(4, cp850_to_utf8(target.place));
  query.bind_text(5, target.kind == TargetKind::CountyAtRate ? exact_rate_text(target.existing_rate)
                                                             : std::string());
  query.bind_text(6, cp850_to_utf8(change.change_text));
  query.bind_text(7, change.entered_by);
  query.bind_text(8, change.entered_at);
  query.next_row();
  return sqlite3_last_insert_rowid(tax_file.get());
}

std::vector<PendingChange> all_pending_changes(store::Connection& tax_file) {
  return read_changes(tax_file, false, std::nullopt);
}

std::vector<PendingChange> due_changes(store::Connection& tax_file, Date day) {
  return read_changes(tax_file, true, day);
}

std::vector<PendingChange> open_changes(store::Connection& tax_file) {
  return read_changes(tax_file, true, std::nullopt);
}

std::optional<PendingChange> find_pending_change(store::Connection& tax_file, std::int64_t id) {
  if (!has_pending_table(tax_file)) return std::nullopt;
  store::Query query(
      tax_file,
      "SELECT id, effective, target_kind, state, place, at_rate, change, login, "
      "time, status, batch, closed_login, closed_time FROM TAXpending WHERE id = ?1");
  query.bind_int64(1, id);
  if (!query.next_row()) return std::nullopt;
  return read_row(query);
}

CancelOutcome cancel_pending_change(store::Connection& tax_file, std::int64_t id,
                                    std::string_view who, std::string_view when) {
  if (!has_pending_table(tax_file)) return CancelOutcome::NotFound;
  if (close_pending(tax_file, id, PendingStatus::Cancelled, std::nullopt, who, when))
    return CancelOutcome::Cancelled;
  const auto found = find_pending_change(tax_file, id);
  if (!found) return CancelOutcome::NotFound;
  return found->status == PendingStatus::Applied ? CancelOutcome::AlreadyApplied
                                                 : CancelOutcome::AlreadyCancelled;
}

void mark_applied(store::Connection& tax_file, std::int64_t id, std::int64_t batch,
                  std::string_view who, std::string_view when) {
  if (!close_pending(tax_file, id, PendingStatus::Applied, batch, who, when)) {
    throw Failure("Pending change " + std::to_string(id) +
                  " is no longer pending: another run applied or cancelled it");
  }
}

}  // namespace kav::rates
