#include "rates/own_tables.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "common/failure.h"
#include "common/quoted_input.h"
#include "common/records.h"
#include "rates/file_versions.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

using Shape = std::span<const std::string_view>;

// The shapes we make our tables in, as the facts stored_shape reads: the table, its columns by
// position, its indexes by name.
constexpr std::array<std::string_view, 13> kBatch = {
    "table TAXbatch",
    "column id INTEGER KEY 1",
    "column time TEXT NOT NULL",
    "column login TEXT NOT NULL",
    "column program TEXT NOT NULL",
    "column target_kind TEXT NOT NULL",
    "column target TEXT NOT NULL",
    "column change TEXT NOT NULL",
    "column outcome TEXT NOT NULL",
    "column count INTEGER NOT NULL",
    "column in_force TEXT",
    "column note TEXT",
    "index TAXbatch_time (time)",
};
constexpr std::array<std::string_view, 7> kChange = {
    "table TAXchange WITHOUT ROWID",
    "column batch INTEGER NOT NULL KEY 1",
    "column zip TEXT NOT NULL KEY 2",
    "column old_rate TEXT",
    "column new_rate TEXT",
    "column previous INTEGER",
    "unique index sqlite_autoindex_TAXchange_1 of the key (batch, zip)",
};
constexpr std::array<std::string_view, 4> kLatest = {
    "table TAXlatest WITHOUT ROWID",
    "column zip TEXT NOT NULL KEY 1",
    "column batch INTEGER NOT NULL",
    "unique index sqlite_autoindex_TAXlatest_1 of the key (zip)",
};
constexpr std::array<std::string_view, 2> kCalendar = {
    "table TAXcalendar",
    "column zone TEXT NOT NULL",
};
// Before a zip code's rows were a chain: found by an index of zip codes and batches.
constexpr std::array<std::string_view, 7> kChangeIndexedByZip = {
    "table TAXchange WITHOUT ROWID",
    "column batch INTEGER NOT NULL KEY 1",
    "column zip TEXT NOT NULL KEY 2",
    "column old_rate TEXT",
    "column new_rate TEXT",
    "index TAXchange_zip (zip, batch)",
    "unique index sqlite_autoindex_TAXchange_1 of the key (batch, zip)",
};
// Before the rows were kept by batch and zip code in a table without row ids.
constexpr std::array<std::string_view, 7> kChangeWithRowIds = {
    "table TAXchange",
    "column batch INTEGER NOT NULL",
    "column zip TEXT NOT NULL",
    "column old_rate TEXT",
    "column new_rate TEXT",
    "index TAXchange_batch (batch)",
    "index TAXchange_zip (zip, batch)",
};
constexpr std::array<std::string_view, 20> kPending = {
    "table TAXpending",
    "column id INTEGER KEY 1",
    "column effective TEXT NOT NULL",
    "column target_kind TEXT NOT NULL",
    "column state TEXT NOT NULL",
    "column place TEXT NOT NULL",
    "column at_rate TEXT NOT NULL",
    "column change TEXT NOT NULL",
    "column login TEXT NOT NULL",
    "column time TEXT NOT NULL",
    "column status TEXT NOT NULL DEFAULT 'pending'",
    "column batch INTEGER",
    "column closed_login TEXT",
    "column closed_time TEXT",
    "column skip_shared INTEGER NOT NULL DEFAULT 0",
    "column accepted TEXT",
    "column zips TEXT",
    "column scheduled_by INTEGER",
    "column cancelled_by INTEGER",
    "index TAXpending_due (status, effective, id)",
};

constexpr std::array<std::string_view, 11> kJurisdiction = {
    "table TAXjurisdiction WITHOUT ROWID",
    "column state INTEGER NOT NULL KEY 1",
    "column type INTEGER NOT NULL KEY 2",
    "column code INTEGER NOT NULL KEY 3",
    "column begins INTEGER NOT NULL KEY 4",
    "column ends INTEGER NOT NULL",
    "column general INTEGER NOT NULL",
    "column general_interstate INTEGER NOT NULL",
    "column food INTEGER NOT NULL",
    "column food_interstate INTEGER NOT NULL",
    "unique index sqlite_autoindex_TAXjurisdiction_1 of the key (state, type, code, begins)",
};
constexpr std::array<std::string_view, 14> kBoundary = {
    "table TAXboundary",
    "column state INTEGER NOT NULL",
    "column kind TEXT NOT NULL",
    "column low TEXT NOT NULL",
    "column high TEXT NOT NULL",
    "column begins INTEGER NOT NULL",
    "column ends INTEGER NOT NULL",
    "column state_tax INTEGER NOT NULL",
    "column county INTEGER NOT NULL",
    "column place INTEGER NOT NULL",
    "column specials TEXT NOT NULL",
    "column city TEXT NOT NULL",
    "index TAXboundary_range (kind, low)",
    "index TAXboundary_state (state, low)",
};

constexpr std::array<std::string_view, 7> kZipPart = {
    "table TAXzippart WITHOUT ROWID",
    "column zip TEXT NOT NULL KEY 1",
    "column part INTEGER NOT NULL KEY 2",
    "column kind TEXT NOT NULL",
    "column name TEXT NOT NULL",
    "column rate INTEGER NOT NULL",
    "unique index sqlite_autoindex_TAXzippart_1 of the key (zip, part)",
};

// Columns added to a table after it was first made, in the order they came: a file of version
// 0 may hold the table without the last of them, which a step adds (file_versions.h).
// Before batches kept the day they are in force from, and the note of an accepted review.
constexpr std::array<std::string_view, 2> kBatchLater = {"column in_force TEXT",
                                                         "column note TEXT"};
// Before a scheduled change kept how its review went, and before zip codes targets and the
// batches that scheduled and cancelled them.
constexpr std::array<std::string_view, 5> kPendingLater = {
    "column skip_shared INTEGER NOT NULL DEFAULT 0", "column accepted TEXT", "column zips TEXT",
    "column scheduled_by INTEGER", "column cancelled_by INTEGER"};

// The shapes TAXchange was made in before, newest first.
const std::array<Shape, 2> kChangeEarlier = {Shape(kChangeIndexedByZip), Shape(kChangeWithRowIds)};

struct OwnTable {
  const char* name;
  Shape made;
  // What a file of version 0 may hold instead: the shape without the columns added later, or
  // a shape it was made in before.
  Shape added_later;
  std::span<const Shape> earlier;
};

const std::array<OwnTable, 8> kOwnTables = {{
    {"TAXbatch", Shape(kBatch), Shape(kBatchLater), {}},
    {"TAXchange", Shape(kChange), Shape(), std::span<const Shape>(kChangeEarlier)},
    {"TAXlatest", Shape(kLatest), Shape(), {}},
    {"TAXpending", Shape(kPending), Shape(kPendingLater), {}},
    {"TAXcalendar", Shape(kCalendar), Shape(), {}},
    {"TAXjurisdiction", Shape(kJurisdiction), Shape(), {}},
    {"TAXboundary", Shape(kBoundary), Shape(), {}},
    {"TAXzippart", Shape(kZipPart), Shape(), {}},
}};

std::string table_fact(store::TableStore& store, int tax_table, const std::string& kind,
                       const std::string& name) {
  std::string fact = kind + " " + name;
  if (kind != "table") return fact;
  store::FileStatement query(
      store, tax_table, "SELECT type, wr, strict FROM pragma_table_list(?1) WHERE schema = 'main'");
  query.bind(1, name);
  if (!query.next_row()) return fact;
  if (query.text_view(0) != "table") fact = query.text(0) + " " + fact;
  if (query.integer(1) != 0) fact += " WITHOUT ROWID";
  if (query.integer(2) != 0) fact += " STRICT";
  return fact;
}

void column_facts(store::TableStore& store, int tax_table, const std::string& name,
                  std::vector<std::string>& facts) {
  store::FileStatement query(store, tax_table,
                             "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM "
                             "pragma_table_xinfo(?1, 'main') ORDER BY cid");
  query.bind(1, name);
  while (query.next_row()) {
    std::string fact = "column " + query.text(0);
    if (!query.text_view(1).empty()) fact += " " + query.text(1);
    if (query.integer(2) != 0) fact += " NOT NULL";
    if (!query.is_null(3)) fact += " DEFAULT " + query.text(3);
    if (query.integer(4) != 0) fact += " KEY " + std::to_string(query.integer(4));
    if (query.integer(5) != 0) fact += " HIDDEN";
    facts.push_back(std::move(fact));
  }
}

std::string index_keys(store::TableStore& store, int tax_table, const std::string& index) {
  store::FileStatement query(store, tax_table,
                             "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1, 'main') "
                             "WHERE key = 1 ORDER BY seqno");
  query.bind(1, index);
  std::string keys;
  while (query.next_row()) {
    keys += keys.empty() ? "" : ", ";
    keys += query.is_null(0) ? "an expression" : query.text(0);
    if (query.integer(1) != 0) keys += " DESC";
    if (query.text_view(2) != "BINARY") keys += " COLLATE " + query.text(2);
  }
  return "(" + keys + ")";
}

void index_facts(store::TableStore& store, int tax_table, const std::string& name,
                 std::vector<std::string>& facts) {
  std::vector<std::string> heads;
  std::vector<std::string> names;
  {
    store::FileStatement query(store, tax_table,
                               "SELECT name, \"unique\", origin, partial FROM "
                               "pragma_index_list(?1, 'main') ORDER BY name");
    query.bind(1, name);
    while (query.next_row()) {
      std::string head = query.integer(1) != 0 ? "unique index " : "index ";
      head += query.text(0);
      if (query.text_view(2) == "pk") head += " of the key";
      if (query.text_view(2) == "u") head += " of a UNIQUE constraint";
      if (query.integer(3) != 0) head += " on some rows";
      heads.push_back(std::move(head));
      names.push_back(query.text(0));
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    facts.push_back(heads[i] + " " + index_keys(store, tax_table, names[i]));
}

bool same_shape(const std::vector<std::string>& stored, Shape shape) {
  return !shape.empty() && std::equal(stored.begin(), stored.end(), shape.begin(), shape.end());
}

// Whether the table is in a shape a file of version 0 may hold it in.
bool in_an_earlier_shape(const std::vector<std::string>& stored, const OwnTable& own) {
  if (same_shape(stored, own.made)) return true;
  for (const Shape shape : own.earlier) {
    if (same_shape(stored, shape)) return true;
  }
  std::vector<std::string_view> without(own.made.begin(), own.made.end());
  for (auto later = own.added_later.rbegin(); later != own.added_later.rend(); ++later) {
    std::erase(without, *later);
    if (same_shape(stored, without)) return true;
  }
  return false;
}

[[noreturn]] void refuse(const char* table, const std::vector<std::string>& stored, Shape made) {
  const auto [ours, theirs] =
      std::mismatch(made.begin(), made.end(), stored.begin(), stored.end(),
                    [](std::string_view a, const std::string& b) { return a == b; });
  // A fact names a column, a type, a default and an index at most: room for all of ours.
  constexpr std::size_t kLongestFact = 120;
  const std::string found =
      theirs != stored.end() ? quoted_input(*theirs, kLongestFact) : "nothing";
  const std::string expected = ours != made.end() ? quoted_input(*ours, kLongestFact) : "nothing";
  throw Failure(std::string(kTaxFile) + " is refused: its table " + table +
                " is not as this system makes it (" + found + " where " + expected +
                " belongs); nothing was written");
}

}  // namespace

std::vector<std::string> stored_shape(store::TableStore& store, int tax_table,
                                      const std::string& table) {
  std::vector<std::string> facts;
  std::string kind;
  std::string name;
  {
    store::FileStatement query(store, tax_table,
                               "SELECT type, name FROM sqlite_schema WHERE type IN ('table', "
                               "'view', 'index') AND name = ?1 COLLATE NOCASE");
    query.bind(1, table);
    if (!query.next_row()) return facts;
    kind = query.text(0);
    name = query.text(1);
  }
  facts.push_back(table_fact(store, tax_table, kind, name));
  if (kind != "table") return facts;
  column_facts(store, tax_table, name, facts);
  index_facts(store, tax_table, name, facts);
  return facts;
}

bool has_own_table(store::TableStore& store, int tax_table, std::string_view table) {
  store::FileStatement query(store, tax_table,
                             "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
  query.bind(1, table);
  return query.next_row();
}

bool has_column(store::TableStore& store, int tax_table, std::string_view table,
                std::string_view column) {
  store::FileStatement query(store, tax_table,
                             "SELECT 1 FROM pragma_table_info(?1, 'main') WHERE name = ?2");
  query.bind(1, table);
  query.bind(2, column);
  return query.next_row();
}

bool holds_own_tables(store::TableStore& store, int tax_table) {
  return std::any_of(kOwnTables.begin(), kOwnTables.end(), [&](const OwnTable& own) {
    return !stored_shape(store, tax_table, own.name).empty();
  });
}

void check_earlier_shapes(store::TableStore& store, int tax_table) {
  for (const OwnTable& own : kOwnTables) {
    const auto stored = stored_shape(store, tax_table, own.name);
    if (!stored.empty() && !in_an_earlier_shape(stored, own)) refuse(own.name, stored, own.made);
  }
}

void check_own_tables(store::TableStore& store, int tax_table) {
  bring_up_to_date(store, tax_table);
  for (const OwnTable& own : kOwnTables) {
    const auto stored = stored_shape(store, tax_table, own.name);
    if (!stored.empty() && !same_shape(stored, own.made)) refuse(own.name, stored, own.made);
  }
}

}  // namespace kav::rates
