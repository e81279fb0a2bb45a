/*
 * Stores zip codes' rate parts as rows and reads them back as one ordered list a zip code. Writing
 * makes the table only when there is something to keep, deletes the old rows of the zip codes
 * given, then queues the new parts and inserts them in blocks, with single inserts for the rest.
 * Reading turns the kind words back into kinds and fills in a missing county name. Names change
 * from code page 850 to UTF-8 on the way in, so reading converts nothing.
 */
#include "rates/zip_part_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "common/cp850.h"
#include "common/failure.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

// kept_parts looks a row's word up among these, so they must agree with the kinds the table's
// check allows, or a stored row fails to read.
constexpr std::array<JurisdictionKind, 4> kKinds = {
    JurisdictionKind::State, JurisdictionKind::County, JurisdictionKind::City,
    JurisdictionKind::Special};

void create_zip_part_table(store::TableStore& store, int tax_table) {
  // The checks keep a foreign writer from leaving a part the programs cannot read.
  store::FileStatement(store, tax_table,
                       "CREATE TABLE IF NOT EXISTS TAXzippart (zip TEXT NOT NULL, "
                       "part INTEGER NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('state', "
                       "'county', 'city', 'special')), name TEXT NOT NULL, rate INTEGER NOT NULL, "
                       "PRIMARY KEY (zip, part)) WITHOUT ROWID")
      .next_row();
}

constexpr int kPartColumns = 5;
constexpr std::size_t kPartsPerInsert = 64;
constexpr char kInsertHead[] = "INSERT INTO TAXzippart (zip, part, kind, name, rate) VALUES ";
constexpr char kPartValues[] = "(?, ?, ?, ?, ?)";
constexpr store::FixedSql kInsertPart =
    "INSERT INTO TAXzippart (zip, part, kind, name, rate) "
    "VALUES (?, ?, ?, ?, ?)";

// The insert of `Rows` parts in one statement.
template <std::size_t Rows>
consteval auto insert_parts_sql() {
  // The head's sizeof pays for the closing NUL. A row takes its 15 characters and a two-character
  // separator, 17 in all or sizeof kPartValues + 1; the first row has no separator, hence the 2
  // taken off.
  store::JoinedSql<sizeof kInsertHead + Rows*(sizeof kPartValues + 1) - 2> sql{};
  std::size_t at = 0;
  const auto append = [&](const char* text, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) sql.text[at++] = text[i];
  };
  append(kInsertHead, sizeof kInsertHead);
  for (std::size_t row = 0; row < Rows; ++row) {
    if (row > 0) append(", ", 3);
    append(kPartValues, sizeof kPartValues);
  }
  return sql;
}

constexpr auto kInsertPartsText = insert_parts_sql<kPartsPerInsert>();
constexpr store::FixedSql kInsertParts = kInsertPartsText.text;

}  // namespace

bool has_zip_part_table(store::TableStore& store, int tax_table) {
  // SQLite ignores case in table names, so the search does too.
  store::FileStatement query(store, tax_table,
                             "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = "
                             "'TAXzippart' COLLATE NOCASE");
  return query.next_row();
}

void replace_zip_parts(store::TableStore& store, int tax_table, const ZipPartLists& lists) {
  if (!has_zip_part_table(store, tax_table)) {
    // Without a table there are no old rows to clear either. When the table exists, lists without
    // parts still go through the loop below, which deletes their rows.
    if (!lists.has_parts()) return;
    create_zip_part_table(store, tax_table);
  }
  store::FileStatement drop(store, tax_table, "DELETE FROM TAXzippart WHERE zip = ?1");
  store::FileStatement insert_one(store, tax_table, kInsertPart);
  std::optional<store::FileStatement> insert_many;
  // Parts wait here, each as its list and place in it, to be inserted kPartsPerInsert at a
  // time: each run of an insert builds the table's check of the kind anew, which cost more than
  // the row itself.
  std::vector<std::pair<std::size_t, std::size_t>> waiting;
  const auto insert = [&](store::FileStatement& statement, std::size_t from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // Parameters count from 1, five to a row: the second row (i = 1) binds 6 to 10.
      const int first = static_cast<int>(i) * kPartColumns;
      const auto [list, at] = waiting[from + i];
      const RatePart part = lists.part(list, at);
      statement.bind(first + 1, lists.zip(list));
      statement.bind(first + 2, static_cast<std::int64_t>(at + 1));
      statement.bind(first + 3, kind_word(part.kind));
      statement.bind(first + 4, cp850_to_utf8(part.name));
      statement.bind(first + 5, part.rate);
    }
    statement.next_row();
    statement.reset();
  };
  // With 150 parts waiting and `all` set, two blocks of 64 go in and 22 single rows follow;
  // without `all`, the 22 stay for a later call.
  const auto flush = [&](bool all) {
    std::size_t from = 0;
    for (; waiting.size() - from >= kPartsPerInsert; from += kPartsPerInsert) {
      if (!insert_many) insert_many.emplace(store, tax_table, kInsertParts);
      insert(*insert_many, from, kPartsPerInsert);
    }
    if (all) {
      for (; from < waiting.size(); ++from) insert(insert_one, from, 1);
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(from));
  };
  for (std::size_t list = 0; list < lists.size(); ++list) {
    // A zip code's rows go before its parts are inserted, as each zip code comes once.
    drop.bind(1, lists.zip(list));
    drop.next_row();
    drop.reset();
    for (std::size_t at = 0; at < lists.part_count(list); ++at) waiting.emplace_back(list, at);
    if (waiting.size() >= kPartsPerInsert) flush(false);
  }
  flush(true);
}

std::optional<std::vector<RatePart>> kept_parts(store::TableStore& store, int tax_table,
                                                const std::string& zip,
                                                std::string_view county_name) {
  // Asked first, since preparing the query below against a missing table would fail.
  if (!has_zip_part_table(store, tax_table)) return std::nullopt;
  store::FileStatement query(
      store, tax_table, "SELECT kind, name, rate FROM TAXzippart WHERE zip = ?1 ORDER BY part");
  query.bind(1, zip);
  std::vector<RatePart> parts;
  while (query.next_row()) {
    const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&](JurisdictionKind k) {
      return kind_word(k) == query.text_view(0);
    });
    if (kind == kKinds.end())
      throw Failure("The parts of zip code " + zip +
                    " cannot be read: the TAXzippart table was changed by another program");
    // The table has no column for a part's code, so it comes back as 0.
    RatePart part{*kind, 0, query.text(1), query.integer(2)};
    if (part.name.empty() && part.kind == JurisdictionKind::County)
      part.name = county_name.empty() ? "county" : std::string(county_name);
    parts.push_back(std::move(part));
  }
  // A zip code without rows gives no value, so a caller never gets an empty list.
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace kav::rates
