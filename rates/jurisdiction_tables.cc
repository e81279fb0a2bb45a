/*
 * Stores dated tax rates and zip code boundaries in two tables of the tax file and looks them up
 * by day. The writers replace a state's rows: the first row a writer gets for a state deletes what
 * the table held for it, and later ones are added. Rates are then read into memory in one go and
 * searched there, while boundaries are queried in the file at each lookup. The tables have to be
 * made before a writer runs; the readers check for them and give an empty result without them.
 */
#include "rates/jurisdiction_tables.h"

#include <algorithm>
#include <sstream>

#include "common/failure.h"
#include "rates/file_versions.h"
#include "store/file_statement.h"
#include "store/table_store.h"

namespace kav::rates {

using store::FileStatement;

namespace {

// The columns of a boundary in the order read_boundary reads them.
constexpr char kBoundaryColumns[] =
    "kind, low, high, begins, ends, state, state_tax, county, place, specials, city";

// The parameters follow kBoundaryColumns, so a change to that list has to be made in
// BoundaryRowWriter::add and read_boundary too.
constexpr auto kInsertBoundary =
    store::join_sql("INSERT INTO TAXboundary (", kBoundaryColumns,
                    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
// Ranges of one zip code do not overlap on a day: the nearest low end at or below is the one.
constexpr auto kCoveringRange = store::join_sql(
    "SELECT ", kBoundaryColumns,
    " FROM TAXboundary WHERE kind = '4' AND low <= ?1 AND low >= substr(?1, 1, 5) AND "
    "high >= ?1 AND begins <= ?2 AND ends >= ?2 ORDER BY low DESC LIMIT 1");
// A 5-digit record is one zip code or a short run of them: the nearest few low ends at or below
// the zip code are all that can reach it, so a zip code without one costs no walk of the table.
constexpr auto kZipRecord = store::join_sql(
    "SELECT ", kBoundaryColumns,
    " FROM (SELECT * FROM TAXboundary WHERE kind = 'Z' AND low <= ?1 || '0000' ORDER BY low "
    "DESC LIMIT 64) WHERE high >= ?1 || '9999' AND begins <= ?2 AND ends >= ?2 ORDER BY low "
    "DESC LIMIT 1");
// Takes boundaries that begin within the zip code: for 78701, low ends from 787010000 to
// 787019999. A record that begins at an earlier zip code and runs over this one is outside that
// window; zip_boundaries gets it from zip_record.
constexpr auto kZipBoundaries = store::join_sql(
    "SELECT ", kBoundaryColumns,
    " FROM TAXboundary WHERE kind IN ('Z', '4') AND low >= ?1 || '0000' AND low <= ?1 || "
    "'9999' AND begins <= ?2 AND ends >= ?2 ORDER BY low");
// No condition on the day, so past and future boundaries come too.
constexpr auto kStateBoundaries =
    store::join_sql("SELECT ", kBoundaryColumns,
                    " FROM TAXboundary WHERE state = ?1 AND kind IN ('Z', '4') ORDER BY low");

BoundaryRecord read_boundary(const FileStatement& row) {
  BoundaryRecord boundary;
  const std::string kind = row.text(0);
  boundary.kind = kind.empty() ? 'Z' : kind.front();
  boundary.low = row.text(1);
  boundary.high = row.text(2);
  boundary.begins = static_cast<FileDay>(row.integer(3));
  boundary.ends = static_cast<FileDay>(row.integer(4));
  boundary.state = static_cast<int>(row.integer(5));
  boundary.state_tax = row.integer(6) != 0;
  boundary.county = row.integer(7);
  boundary.place = row.integer(8);
  std::istringstream specials(row.text(9));
  for (std::string item; specials >> item;) {
    // Undoes the text BoundaryRowWriter::add builds: "63:4012 70:15" gives type 63 with code 4012
    // and type 70 with code 15. An item without a colon is passed over.
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    boundary.specials.push_back(
        {std::stoi(item.substr(0, colon)), std::stoll(item.substr(colon + 1))});
  }
  boundary.city = row.text(10);
  return boundary;
}

// The states' rows go before the first new one of each state.
void first_of_state(store::TableStore& store, int table, std::vector<int>& states, int state,
                    store::FixedSql remove) {
  // The list belongs to one writer: a second writer given the same state deletes what the first
  // wrote. A state that no row names keeps its old rows.
  if (std::find(states.begin(), states.end(), state) != states.end()) return;
  FileStatement statement(store, table, remove);
  statement.bind(1, static_cast<std::int64_t>(state));
  statement.next_row();
  // Noted after the delete has run, so one that threw is not taken as done.
  states.push_back(state);
}

}  // namespace

void create_jurisdiction_tables(store::TableStore& store, int tax_table) {
  FileStatement(store, tax_table,
                "CREATE TABLE IF NOT EXISTS TAXjurisdiction (state INTEGER NOT NULL, "
                "type INTEGER NOT NULL, code INTEGER NOT NULL, begins INTEGER NOT NULL, "
                "ends INTEGER NOT NULL, general INTEGER NOT NULL, "
                "general_interstate INTEGER NOT NULL, food INTEGER NOT NULL, "
                "food_interstate INTEGER NOT NULL, PRIMARY KEY (state, type, code, begins)) "
                "WITHOUT ROWID")
      .next_row();
  // Unlike TAXjurisdiction this table has no key, so equal boundaries can stand in it twice.
  FileStatement(store, tax_table,
                "CREATE TABLE IF NOT EXISTS TAXboundary (state INTEGER NOT NULL, "
                "kind TEXT NOT NULL, low TEXT NOT NULL, high TEXT NOT NULL, "
                "begins INTEGER NOT NULL, ends INTEGER NOT NULL, state_tax INTEGER NOT NULL, "
                "county INTEGER NOT NULL, place INTEGER NOT NULL, specials TEXT NOT NULL, "
                "city TEXT NOT NULL)")
      .next_row();
  // Fits the lookups by zip code, which fix the kind and then search or walk the low ends.
  FileStatement(store, tax_table,
                "CREATE INDEX IF NOT EXISTS TAXboundary_range ON TAXboundary (kind, low)")
      .next_row();
  FileStatement(store, tax_table,
                "CREATE INDEX IF NOT EXISTS TAXboundary_state ON TAXboundary (state, low)")
      .next_row();
  stamp_tax_file_version(store, tax_table);
}

bool has_jurisdiction_tables(store::TableStore& store, int tax_table) {
  FileStatement query(store, tax_table,
                      "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                      "('TAXjurisdiction', 'TAXboundary')");
  // A file with just one of the two tables counts as having none.
  return query.next_row() && query.integer(0) == 2;
}

RateRowWriter::RateRowWriter(store::TableStore& store, int tax_table)
    : store_(store), table_(tax_table) {}

RateRowWriter::~RateRowWriter() = default;

// Gives false when a row with the same state, type, code and first day is already there; the
// earlier row stays, even if its rates differ.
bool RateRowWriter::add(const JurisdictionRate& rate) {
  first_of_state(store_, table_, states_, rate.state,
                 "DELETE FROM TAXjurisdiction WHERE state = ?1");
  if (!insert_) {
    constexpr store::FixedSql kInsert =
        "INSERT INTO TAXjurisdiction (state, type, code, begins, ends, general, "
        "general_interstate, food, food_interstate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT DO NOTHING";
    insert_ = std::make_unique<FileStatement>(store_, table_, kInsert);
  }
  insert_->bind(1, static_cast<std::int64_t>(rate.state));
  insert_->bind(2, static_cast<std::int64_t>(rate.type));
  insert_->bind(3, rate.code);
  insert_->bind(4, static_cast<std::int64_t>(rate.begins));
  insert_->bind(5, static_cast<std::int64_t>(rate.ends));
  insert_->bind(6, rate.general);
  insert_->bind(7, rate.general_interstate);
  insert_->bind(8, rate.food);
  insert_->bind(9, rate.food_interstate);
  insert_->next_row();
  // A conflict passes without an error, so the count of changed rows is what tells it from an
  // insert.
  const bool kept = insert_->changes() == 1;
  insert_->reset();
  return kept;
}

BoundaryRowWriter::BoundaryRowWriter(store::TableStore& store, int tax_table)
    : store_(store), table_(tax_table) {}

BoundaryRowWriter::~BoundaryRowWriter() = default;

void BoundaryRowWriter::add(const BoundaryRecord& boundary) {
  first_of_state(store_, table_, states_, boundary.state,
                 "DELETE FROM TAXboundary WHERE state = ?1");
  if (!insert_) {
    constexpr store::FixedSql kInsert = kInsertBoundary.text;
    insert_ = std::make_unique<FileStatement>(store_, table_, kInsert);
  }
  specials_.clear();
  for (const SpecialDistrict& special : boundary.specials) {
    if (!specials_.empty()) specials_ += ' ';
    specials_ += std::to_string(special.type) + ":" + std::to_string(special.code);
  }
  // A view of length 1, as a lone char has no terminating zero.
  insert_->bind(1, std::string_view(&boundary.kind, 1));
  insert_->bind(2, boundary.low);
  insert_->bind(3, boundary.high);
  insert_->bind(4, static_cast<std::int64_t>(boundary.begins));
  insert_->bind(5, static_cast<std::int64_t>(boundary.ends));
  insert_->bind(6, static_cast<std::int64_t>(boundary.state));
  insert_->bind(7, static_cast<std::int64_t>(boundary.state_tax ? 1 : 0));
  insert_->bind(8, boundary.county);
  insert_->bind(9, boundary.place);
  insert_->bind(10, specials_);
  insert_->bind(11, boundary.city);
  insert_->next_row();
  // The insert has no conflict clause, yet a trigger in the file can still skip the row without an
  // error, which would lose a boundary unnoticed.
  if (insert_->changes() != 1) {
    insert_->reset();
    throw Failure("TAXboundary did not keep a row: the table was changed by another program");
  }
  insert_->reset();
}

// A snapshot: rows written after this call are not seen by the object it returns.
JurisdictionRates JurisdictionRates::read(store::TableStore& store, int tax_table) {
  JurisdictionRates rates;
  if (!has_jurisdiction_tables(store, tax_table)) return rates;
  FileStatement query(store, tax_table,
                      "SELECT state, type, code, begins, ends, general, general_interstate, "
                      "food, food_interstate FROM TAXjurisdiction");
  while (query.next_row()) {
    JurisdictionRate rate;
    rate.state = static_cast<int>(query.integer(0));
    rate.type = static_cast<int>(query.integer(1));
    rate.code = query.integer(2);
    rate.begins = static_cast<FileDay>(query.integer(3));
    rate.ends = static_cast<FileDay>(query.integer(4));
    rate.general = query.integer(5);
    rate.general_interstate = query.integer(6);
    rate.food = query.integer(7);
    rate.food_interstate = query.integer(8);
    // Rows that differ in their dates gather under one key, and rate_on picks among them.
    rates.rates_[{rate.state, rate.type, rate.code}].push_back(rate);
  }
  return rates;
}

// For a city the given type is not used: types 1, 2, 3 and 5 are tried in that order, and the
// first that has the code wins, whatever its dates. The pointer leads into rates_, so it must not
// outlive this object.
const std::vector<JurisdictionRate>* JurisdictionRates::find(int state, JurisdictionKind kind,
                                                             int type, std::int64_t code) const {
  const auto one = [&](int t) -> const std::vector<JurisdictionRate>* {
    const auto found = rates_.find({state, t, code});
    return found == rates_.end() ? nullptr : &found->second;
  };
  if (kind != JurisdictionKind::City) return one(type);
  for (const int city_type : {1, 2, 3, 5}) {
    if (const auto* found = one(city_type)) return found;
  }
  return nullptr;
}

// True also when the code's rates are all for other days.
bool JurisdictionRates::knows(int state, JurisdictionKind kind, int type, std::int64_t code) const {
  return find(state, kind, type, code) != nullptr;
}

// Both end days count: with rows for days 100 to 199 and 200 to 299, day 199 takes the first and
// day 200 the second. Gives the general rate; a day in a gap gives none, as an unknown code does.
std::optional<RateUnits> JurisdictionRates::rate_on(int state, JurisdictionKind kind, int type,
                                                    std::int64_t code, FileDay day) const {
  const auto* dated = find(state, kind, type, code);
  if (!dated) return std::nullopt;
  for (const JurisdictionRate& rate : *dated) {
    if (rate.begins <= day && day <= rate.ends) return rate.general;
  }
  return std::nullopt;
}

// Zip codes are compared as text, which agrees with their order as numbers while they have equal
// length, so `nine` must be nine digits without a hyphen. For 787011234, a range from 787011200 to
// 787011299 matches; one that begins under another zip code is not considered.
std::optional<BoundaryRecord> covering_range(store::TableStore& store, int tax_table,
                                             const std::string& nine, FileDay day) {
  if (!has_jurisdiction_tables(store, tax_table)) return std::nullopt;
  FileStatement query(store, tax_table, kCoveringRange.text);
  query.bind(1, nine);
  query.bind(2, static_cast<std::int64_t>(day));
  if (!query.next_row()) return std::nullopt;
  return read_boundary(query);
}

// The record must cover the whole zip code: one from 787010000 to 787059999 is found for 78703, as
// it reaches past 787039999.
std::optional<BoundaryRecord> zip_record(store::TableStore& store, int tax_table,
                                         const std::string& zip5, FileDay day) {
  if (!has_jurisdiction_tables(store, tax_table)) return std::nullopt;
  FileStatement query(store, tax_table, kZipRecord.text);
  query.bind(1, zip5);
  query.bind(2, static_cast<std::int64_t>(day));
  if (!query.next_row()) return std::nullopt;
  return read_boundary(query);
}

std::vector<BoundaryRecord> zip_boundaries(store::TableStore& store, int tax_table,
                                           const std::string& zip5, FileDay day) {
  std::vector<BoundaryRecord> boundaries;
  if (!has_jurisdiction_tables(store, tax_table)) return boundaries;
  if (auto record = zip_record(store, tax_table, zip5, day))
    boundaries.push_back(std::move(*record));
  FileStatement query(store, tax_table, kZipBoundaries.text);
  query.bind(1, zip5);
  query.bind(2, static_cast<std::int64_t>(day));
  while (query.next_row()) {
    BoundaryRecord boundary = read_boundary(query);
    // The record put in front comes back from this query when it begins in the zip code itself,
    // and its equal low end and kind keep it from being listed twice. A '4' range with the same
    // low end differs in kind and stays.
    if (boundaries.empty() || boundary.low != boundaries.front().low ||
        boundary.kind != boundaries.front().kind)
      boundaries.push_back(std::move(boundary));
  }
  return boundaries;
}

// Hands over rows one at a time while the query is still open. The record is a temporary, so
// `visit` has to copy what it wants to keep.
void each_state_boundary(store::TableStore& store, int tax_table, int state,
                         const std::function<void(const BoundaryRecord&)>& visit) {
  if (!has_jurisdiction_tables(store, tax_table)) return;
  FileStatement query(store, tax_table, kStateBoundaries.text);
  query.bind(1, static_cast<std::int64_t>(state));
  while (query.next_row()) visit(read_boundary(query));
}

}  // namespace kav::rates
