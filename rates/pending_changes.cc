/*
 * Keeps scheduled rate changes in the TAXpending table and moves each from pending to applied or
 * cancelled. The readers run one of the fixed SELECTs through read_changes, which builds the rows
 * with read_row and then lets read_zips turn rows holding zip codes into zip codes targets.
 * Entering a change checks the file's tables, creates the table if needed, inserts the row and
 * then stores its zip codes. Cancelling and applying share close_pending, whose UPDATE touches a
 * row only while it is pending, so a change is closed once. A row that does not fit the expected
 * kinds, statuses or dates ends in a Failure naming its id.
 */
#include "rates/pending_changes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "common/cp850.h"
#include "common/failure.h"
#include "rates/file_calendar.h"
#include "rates/file_versions.h"
#include "rates/own_tables.h"
#include "rates/target_words.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

// These words are what the table's CHECK on status allows and what the SQL here compares with, so
// a word changed here must change there too.
constexpr std::array<std::pair<PendingStatus, std::string_view>, 3> kStatusWords = {{
    {PendingStatus::Pending, "pending"},
    {PendingStatus::Applied, "applied"},
    {PendingStatus::Cancelled, "cancelled"},
}};

// The match is exact, case included: "Pending" gives nullopt, which read_row turns into a Failure.
std::optional<PendingStatus> status_named(std::string_view word) {
  for (const auto& [status, name] : kStatusWords) {
    if (name == word) return status;
  }
  return std::nullopt;
}

// A rate as text that reads back as exactly the same single-precision value: nine significant
// digits, as std::to_chars would give them, whose floating forms need the maths library at
// every start. The programs never set LC_NUMERIC, so the decimal point is a point.
std::string exact_rate_text(float rate) {
  // Nine significant digits with sign, point and exponent, as in -1.17549435e-38, take 15
  // characters, so nothing is cut and length is the number of characters written.
  std::array<char, 32> buffer{};
  // A rate of 7.25 gives "7.25", while 0.1, which single precision cannot hold exactly, gives
  // "0.100000001".
  const int length = std::snprintf(buffer.data(), buffer.size(), "%.9g", static_cast<double>(rate));
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Does not return, so read_row can go on to use kind and status without testing them again.
[[noreturn]] void unreadable(std::int64_t id) {
  throw Failure("Pending change " + std::to_string(id) +
                " cannot be read: the TAXpending table was changed by another program");
}

// The column numbers are positions in kSelectChanges; a column added in the middle of that list
// shifts those after it here. A zip codes target comes out of this as a whole state one, until
// read_zips corrects it.
PendingChange read_row(const store::FileStatement& query) {
  PendingChange change;
  change.id = query.integer(0);
  const auto kind = target_kind_named(query.text(2));
  const auto status = status_named(query.text(9));
  if (!kind || !status) unreadable(change.id);
  try {
    // A date that does not parse is reported with the row's id in place of the parser's own
    // message, so the user learns which change is at fault.
    change.effective = parse_date(query.text(1));
  } catch (const Failure&) {
    unreadable(change.id);
  }
  change.target.kind = *kind;
  change.target.state = held_name(query.text(3));
  change.target.place = held_name(query.text(4));
  if (*kind == TargetKind::CountyAtRate)
    change.target.existing_rate = existing_rate_value(query.text(5));
  change.change_text = held_name(query.text(6));
  change.entered_by = query.text(7);
  change.entered_at = query.text(8);
  change.status = *status;
  // A NULL batch, as pending and cancelled rows have, becomes 0.
  change.batch = query.is_null(10) ? 0 : query.integer(10);
  change.closed_by = query.text(11);
  change.closed_at = query.text(12);
  return change;
}

// The columns in the order read_row reads them.
constexpr char kSelectChanges[] =
    "SELECT id, effective, target_kind, state, place, at_rate, change, login, time, status, "
    "batch, closed_login, closed_time FROM TAXpending ";

// In the order the changes apply. ISO dates of four-digit years sort as text in the order of
// the days. Each is a query of its own, so the still pending ones are found through
// TAXpending_due in that order.
constexpr auto kAllChanges = store::join_sql(kSelectChanges, "ORDER BY effective, id");
constexpr auto kOpenChanges =
    store::join_sql(kSelectChanges, "WHERE status = 'pending' ORDER BY effective, id");
// The day itself counts: a change effective "2027-01-01" is due when ?1 is "2027-01-01". The
// equality on status followed by the range on effective fits the column order of TAXpending_due.
constexpr auto kDueChanges = store::join_sql(
    kSelectChanges, "WHERE status = 'pending' AND effective <= ?1 ORDER BY effective, id");
constexpr auto kOneChange = store::join_sql(kSelectChanges, "WHERE id = ?1");

// The columns the table gained after it was first made, in the order they came.
struct LaterColumn {
  std::string_view name;
  store::FixedSql add;
};
// Each entry carries its whole statement because SQL cannot bind a column name. SQLite adds a NOT
// NULL column to a table only with a default that is not NULL, hence the DEFAULT 0 of skip_shared.
constexpr std::array<LaterColumn, 5> kLaterColumns = {{
    {"skip_shared", "ALTER TABLE TAXpending ADD COLUMN skip_shared INTEGER NOT NULL DEFAULT 0"},
    {"accepted", "ALTER TABLE TAXpending ADD COLUMN accepted TEXT"},
    {"zips", "ALTER TABLE TAXpending ADD COLUMN zips TEXT"},
    {"scheduled_by", "ALTER TABLE TAXpending ADD COLUMN scheduled_by INTEGER"},
    {"cancelled_by", "ALTER TABLE TAXpending ADD COLUMN cancelled_by INTEGER"},
}};

// The table's columns as the file has them now; the list is empty when there is no such table.
std::vector<std::string> column_names(store::TableStore& store, int tax_table) {
  store::FileStatement query(store, tax_table, "SELECT name FROM pragma_table_info('TAXpending')");
  std::vector<std::string> names;
  while (query.next_row()) names.push_back(query.text(0));
  return names;
}

// In order, as a target's are, whatever order another program wrote them in.
std::vector<std::string> split_zips(std::string_view text) {
  std::vector<std::string> zips;
  // For "10001  10002" the first word ends at 5, the second space gives an empty word that is
  // skipped, and the last search finds no space, so the end is the text's size and the loop stops.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) zips.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::sort(zips.begin(), zips.end());
  return zips;
}

// The reverse of split_zips: a space goes between two zip codes, with none before the first or
// after the last.
std::string joined_zips(const std::vector<std::string>& zips) {
  std::string text;
  for (const auto& zip : zips) text += (text.empty() ? "" : " ") + zip;
  return text;
}

// The zip codes of the zip codes targets among the changes, read by one query.
void read_zips(store::TableStore& store, int tax_table, std::vector<PendingChange>& changes) {
  if (changes.empty()) return;
  store::FileStatement query(store, tax_table,
                             "SELECT id, zips FROM TAXpending WHERE zips IS NOT NULL ORDER BY id");
  // The map points into `changes`, so the vector must not grow or be reordered while the rows are
  // read.
  std::unordered_map<std::int64_t, PendingChange*> by_id;
  for (PendingChange& change : changes) by_id.emplace(change.id, &change);
  while (query.next_row()) {
    const auto found = by_id.find(query.integer(0));
    // The query reads the zip codes of the whole table, so rows outside the list asked for, such
    // as applied ones when only open changes are wanted, are passed over.
    if (found == by_id.end()) continue;
    RateTarget& target = found->second->target;
    // Zip codes belong only to a row stored with the kind 'state'; with another kind it is unclear
    // which target is meant, so the row is refused.
    if (target.kind != TargetKind::WholeState) unreadable(found->first);
    target.kind = TargetKind::ZipCodes;
    target.zips = split_zips(query.text_view(1));
  }
}

// Takes a query whose values are already bound and runs it to its end before the zip codes are
// read. The changes stay in the order the query gives them.
std::vector<PendingChange> read_changes(store::TableStore& store, int tax_table,
                                        store::FileStatement& query) {
  std::vector<PendingChange> changes;
  while (query.next_row()) changes.push_back(read_row(query));
  read_zips(store, tax_table, changes);
  return changes;
}

// Closes a change that is still pending, as applied by a batch or as cancelled; whether it was
// still pending.
bool close_pending(store::TableStore& store, int tax_table, std::int64_t id, PendingStatus status,
                   std::optional<std::int64_t> batch, std::string_view who, std::string_view when) {
  // Testing the status and writing it are one statement, so there is no gap between them in which
  // another run could close the change. RETURNING yields a row only when one was updated, and that
  // is the result. The table's CHECK wants a batch for an applied change and none for a cancelled
  // one.
  store::FileStatement query(store, tax_table,
                             "UPDATE TAXpending SET status = ?2, batch = ?3, closed_login = ?4, "
                             "closed_time = ?5 WHERE id = ?1 AND status = 'pending' RETURNING id");
  query.bind(1, id);
  query.bind(2, status_word(status));
  // Left unbound, the batch is NULL.
  if (batch) query.bind(3, *batch);
  query.bind(4, who);
  query.bind(5, when);
  return query.next_row();
}

}  // namespace

std::string_view status_word(PendingStatus status) {
  for (const auto& [value, word] : kStatusWords) {
    if (value == status) return word;
  }
  return {};
}

RateChange change_of(const PendingChange& change) {
  // The change's text in code page 850, as a reply to the dialogs is.
  return split_change(utf8_to_cp850(change.change_text));
}

// SQLite takes table names without regard to case, so a table made as "taxpending" must count as
// this one.
bool has_pending_table(store::TableStore& store, int tax_table) {
  store::FileStatement query(store, tax_table,
                             "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = "
                             "'TAXpending' COLLATE NOCASE");
  return query.next_row();
}

void create_pending_table(store::TableStore& store, int tax_table) {
  // The checks keep a foreign writer (the sqlite3 shell) from leaving a row the programs
  // cannot read; the index serves the due changes in the order they apply.
  store::FileStatement(
      store, tax_table,
      "CREATE TABLE IF NOT EXISTS TAXpending ("
      "id INTEGER PRIMARY KEY, "
      "effective TEXT NOT NULL CHECK (length(effective) = 10), "
      "target_kind TEXT NOT NULL CHECK (target_kind IN ('state', 'city', 'county', 'county-at')), "
      "state TEXT NOT NULL, place TEXT NOT NULL, at_rate TEXT NOT NULL, change TEXT NOT NULL, "
      "login TEXT NOT NULL, time TEXT NOT NULL, "
      "status TEXT NOT NULL DEFAULT 'pending' "
      "CHECK (status IN ('pending', 'applied', 'cancelled')), "
      "batch INTEGER, closed_login TEXT, closed_time TEXT, "
      "skip_shared INTEGER NOT NULL DEFAULT 0, accepted TEXT, "
      "zips TEXT, scheduled_by INTEGER, cancelled_by INTEGER, "
      "CHECK ((status = 'applied') = (batch IS NOT NULL)))")
      .next_row();
  // Comes after the table, which it needs. With both there already, the two statements change
  // nothing.
  store::FileStatement(store, tax_table,
                       "CREATE INDEX IF NOT EXISTS TAXpending_due ON TAXpending "
                       "(status, effective, id)")
      .next_row();
  stamp_tax_file_version(store, tax_table);
}

// The columns are looked for one at a time, so a table that has just one of them gains the other,
// and a second run adds nothing.
void add_review_columns(store::TableStore& store, int tax_table) {
  if (!has_pending_table(store, tax_table)) return;
  if (!has_column(store, tax_table, "TAXpending", "skip_shared"))
    store::FileStatement(store, tax_table,
                         "ALTER TABLE TAXpending ADD COLUMN skip_shared INTEGER NOT NULL DEFAULT 0")
        .next_row();
  if (!has_column(store, tax_table, "TAXpending", "accepted"))
    store::FileStatement(store, tax_table, "ALTER TABLE TAXpending ADD COLUMN accepted TEXT")
        .next_row();
}

void add_zip_target_columns(store::TableStore& store, int tax_table) {
  if (!has_pending_table(store, tax_table)) return;
  const std::vector<std::string> names = column_names(store, tax_table);
  // All five later columns are checked, the two review ones included. SQLite refuses to add a
  // column that exists, so those found are skipped.
  for (const LaterColumn& column : kLaterColumns) {
    if (std::find(names.begin(), names.end(), column.name) == names.end())
      store::FileStatement(store, tax_table, column.add).next_row();
  }
}

std::int64_t add_pending_change(store::TableStore& store, int tax_table,
                                const PendingChange& change) {
  // Comes before the first write, so that a table of the wrong shape fails with the file as it
  // was.
  check_own_tables(store, tax_table);
  create_pending_table(store, tax_table);
  keep_file_zone(store, tax_table);
  const RateTarget& target = change.target;
  const bool zips = target.kind == TargetKind::ZipCodes;
  std::int64_t id = 0;
  {
    // In a table whose id is not an INTEGER PRIMARY KEY the insert can leave id NULL. The second
    // returned column is then 0, as it is for an id of 0 or below, and the change is refused. The
    // block ends this statement before the next one is prepared.
    store::FileStatement query(
        store, tax_table,
        "INSERT INTO TAXpending (effective, target_kind, state, place, at_rate, "
        "change, login, time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING id, "
        "typeof(id) = 'integer' AND id > 0");
    query.bind(1, date_text(change.effective));
    // The table's CHECK has no kind for zip codes, so such a target goes in as its state.
    query.bind(2, std::string(target_kind_name(zips ? TargetKind::WholeState : target.kind)));
    query.bind(3, target.state);
    query.bind(4, target.place);
    query.bind(5, target.kind == TargetKind::CountyAtRate ? exact_rate_text(target.existing_rate)
                                                          : std::string());
    query.bind(6, change.change_text);
    query.bind(7, change.entered_by);
    query.bind(8, change.entered_at);
    if (!query.next_row() || query.integer(1) == 0)
      throw Failure(
          "The pending change was given no number: the TAXpending table was changed by "
          "another program");
    id = query.integer(0);
  }
  if (zips) {
    // Until this has run the row reads as a change to the whole state, so the insert and this
    // update belong in one unit of work.
    store::FileStatement keep(store, tax_table, "UPDATE TAXpending SET zips = ?2 WHERE id = ?1");
    keep.bind(1, id);
    keep.bind(2, joined_zips(target.zips));
    keep.next_row();
  }
  return id;
}

std::vector<PendingChange> all_pending_changes(store::TableStore& store, int tax_table) {
  if (!has_pending_table(store, tax_table)) return {};
  store::FileStatement query(store, tax_table, kAllChanges.text);
  return read_changes(store, tax_table, query);
}

std::vector<PendingChange> due_changes(store::TableStore& store, int tax_table, Date day) {
  if (!has_pending_table(store, tax_table)) return {};
  store::FileStatement query(store, tax_table, kDueChanges.text);
  query.bind(1, date_text(day));
  return read_changes(store, tax_table, query);
}

std::vector<PendingChange> open_changes(store::TableStore& store, int tax_table) {
  if (!has_pending_table(store, tax_table)) return {};
  store::FileStatement query(store, tax_table, kOpenChanges.text);
  return read_changes(store, tax_table, query);
}

std::optional<PendingChange> find_pending_change(store::TableStore& store, int tax_table,
                                                 std::int64_t id) {
  if (!has_pending_table(store, tax_table)) return std::nullopt;
  store::FileStatement query(store, tax_table, kOneChange.text);
  query.bind(1, id);
  // Goes through read_changes rather than read_row alone, so that a zip codes target comes back
  // with its zip codes. The id is the key, so one row at most is expected.
  std::vector<PendingChange> found = read_changes(store, tax_table, query);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

CancelOutcome cancel_pending_change(store::TableStore& store, int tax_table, std::int64_t id,
                                    std::string_view who, std::string_view when) {
  check_own_tables(store, tax_table);
  if (!has_pending_table(store, tax_table)) return CancelOutcome::NotFound;
  // Tries to cancel first and asks why only when nothing was updated. The row read afterwards is
  // then either gone or already closed.
  if (close_pending(store, tax_table, id, PendingStatus::Cancelled, std::nullopt, who, when))
    return CancelOutcome::Cancelled;
  const auto found = find_pending_change(store, tax_table, id);
  if (!found) return CancelOutcome::NotFound;
  return found->status == PendingStatus::Applied ? CancelOutcome::AlreadyApplied
                                                 : CancelOutcome::AlreadyCancelled;
}

void mark_applied(store::TableStore& store, int tax_table, std::int64_t id, std::int64_t batch,
                  std::string_view who, std::string_view when) {
  // An id with no row at all also gives false, and so ends in the same Failure.
  if (!close_pending(store, tax_table, id, PendingStatus::Applied, batch, who, when)) {
    throw Failure("Pending change " + std::to_string(id) +
                  " is no longer pending: another run applied or cancelled it");
  }
}

}  // namespace kav::rates
