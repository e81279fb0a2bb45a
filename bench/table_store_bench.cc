// The table store against plain SQLite on the same machine, side by side:
//  1. loading 43,000 location records in one unit of work and creating the five generator
//     indexes, against the same rows and indexes (binary order) through one prepared insert;
//  2. walking the State index through every record by seek and move next, retrieving each,
//     against one statement stepping through the same index order; once as separate calls
//     (every move a fresh search) and once inside one unit of work (one open search).
// Usage: table_store_bench [WORK_DIR]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/records.h"
#include "common/text_order.h"
#include "store/table_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A multiple of kStates, so every state gets the same share: 43,000 / 50 = 860 records. Both walks
// are checked against this total.
constexpr int kRecords = 43'000;
constexpr int kStates = 50;

// Seconds as a fraction. The steady clock does not jump when the system time is set, so a
// difference of two readings stays a true duration.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The record depends on nothing but i, so both databases are loaded with identical rows. 7919 has
// no factor in common with 90000, so the zip codes are distinct for all i below 90,000, and they
// have five digits; i = 1 gives 17919. 300, 400 and 1200 are multiples of 50, so a given area,
// county or city name occurs in a single state: 24 cities in each.
kav::LocationRecord location(int i) {
  auto record = kav::blank_record<kav::LocationRecord>();
  kav::put_text(record.zip_code, std::to_string(10000 + (i * 7919) % 90000));
  const int state = i % kStates;
  kav::put_text(record.state, std::string{static_cast<char>('A' + state / 26),
                                          static_cast<char>('A' + state % 26)});
  kav::put_text(record.area, "Area " + std::to_string(i % 300));
  kav::put_text(record.city, "City " + std::to_string(i % 1200));
  kav::put_text(record.county, "County " + std::to_string(i % 400));
  return record;
}

// Must spell the codes exactly as location() does, or walk_states seeks states that have no
// records. They come out ascending, AA to AZ and then BA to BX, as state 49 is 'A' + 1 and 'A' +
// 23.
std::vector<std::string> state_codes() {
  std::vector<std::string> codes;
  for (int state = 0; state < kStates; ++state)
    codes.push_back({static_cast<char>('A' + state / 26), static_cast<char>('A' + state % 26)});
  return codes;
}

// A failed statement ends the whole program, so callers go on without checking a result.
void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error);
    std::exit(1);
  }
}

// Times in seconds. run_store fills the fields by position and main unpacks them by position, so a
// change of their order must be made in all three places.
struct StoreTimes {
  double load;
  double walk;
  double walk_in_unit;
};

// Every record of the State index by seek and move next, one seek per state; the number met.
int walk_states(kav::store::TableStore& store) {
  kav::LocationRecord record;
  int seen = 0;
  for (const auto& state : state_codes()) {
    // Works on the table's current index, which run_store has set to State; under another index
    // the records of a state would not lie together.
    store.seek_at_or_after(1, {state});
    while (!store.at_end(1)) {
      store.retrieve(1, kav::record_bytes(record));
      // The end of a state shows only on the first record of the next one, which is retrieved but
      // not counted, and is retrieved again after the next seek. The last state stops at the end
      // of the index instead.
      if (kav::compare_text(kav::text_of(record.state), state) != 0) break;
      ++seen;
      store.move_next(1);
    }
  }
  return seen;
}

StoreTimes run_store(const fs::path& file) {
  // A file left by an earlier run would add its records to the count and its size to the times.
  fs::remove(file);
  kav::store::TableStore store;
  // The load time covers opening the table, the inserts with their commit, and the index creation;
  // run_sqlite puts the same steps between its two clock readings.
  auto start = Clock::now();
  store.open_table(file.string(), "KAVInfo", 1, kav::kLocationLayout);
  store.begin_work();
  for (int i = 0; i < kRecords; ++i) store.insert(1, kav::record_bytes(location(i)));
  store.commit_work();
  for (const auto& index : kav::generator_index_set())
    store.create_index(1, index.name, false, index.columns);
  const double load = seconds_since(start);

  store.set_current_index(1, "State");
  start = Clock::now();
  int seen = walk_states(store);
  const double walk = seconds_since(start);
  // A wrong count means the walk did other work than the one compared; it is reported, but the
  // times are still returned.
  if (seen != kRecords) std::fprintf(stderr, "store walk saw %d records\n", seen);

  start = Clock::now();
  store.begin_work();
  seen = walk_states(store);
  store.commit_work();
  const double walk_in_unit = seconds_since(start);
  if (seen != kRecords) std::fprintf(stderr, "store walk in a unit saw %d records\n", seen);
  return {load, walk, walk_in_unit};
}

std::pair<double, double> run_sqlite(const fs::path& file) {
  fs::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  auto start = Clock::now();
  exec(db,
       "CREATE TABLE KAVInfo (ZipCode CHAR(10), State CHAR(2), Area CHAR(25), City CHAR(25), "
       "County CHAR(25))");
  // Without an open transaction SQLite would commit after every insert, and the load would mostly
  // measure 43,000 commits.
  exec(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO KAVInfo VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
  for (int i = 0; i < kRecords; ++i) {
    // The record needs a name, because the views in `fields` point into it and are read by the
    // binds below.
    const auto record = location(i);
    const std::string_view fields[] = {
        kav::trim_right(kav::text_of(record.zip_code)), kav::trim_right(kav::text_of(record.state)),
        kav::trim_right(kav::text_of(record.area)), kav::trim_right(kav::text_of(record.city)),
        kav::trim_right(kav::text_of(record.county))};
    // SQLite numbers parameters from 1, the array from 0. SQLITE_TRANSIENT has SQLite copy the
    // text during the bind.
    for (int f = 0; f < 5; ++f)
      sqlite3_bind_text(insert, f + 1, fields[f].data(), static_cast<int>(fields[f].size()),
                        SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A statement must be reset before it can be bound and stepped again. The old bindings survive
    // the reset, but the next round replaces all five.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(db, "COMMIT");
  exec(db, "CREATE INDEX Zip ON KAVInfo (ZipCode)");
  exec(db, "CREATE INDEX State ON KAVInfo (State, City)");
  exec(db, "CREATE INDEX StateCity ON KAVInfo (State, City)");
  exec(db, "CREATE INDEX City ON KAVInfo (City, ZipCode)");
  exec(db, "CREATE INDEX County ON KAVInfo (County, State)");
  const double load = seconds_since(start);

  start = Clock::now();
  sqlite3_stmt* walk = nullptr;
  // INDEXED BY makes the prepare fail rather than fall back on another plan. Index entries with
  // equal State and City are ordered by rowid, so this ORDER BY is the index order itself and
  // needs no sort.
  sqlite3_prepare_v2(db, "SELECT * FROM KAVInfo INDEXED BY State ORDER BY State, City, rowid", -1,
                     &walk, nullptr);
  int seen = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    // The view lies in SQLite's own memory and is good only until the next step, so put_text has
    // to copy each column within this round.
    auto column = [&](int f) {
      return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(walk, f)),
                              static_cast<std::size_t>(sqlite3_column_bytes(walk, f)));
    };
    kav::LocationRecord record;
    kav::put_text(record.zip_code, column(0));
    kav::put_text(record.state, column(1));
    kav::put_text(record.area, column(2));
    kav::put_text(record.city, column(3));
    kav::put_text(record.county, column(4));
    ++seen;
  }
  sqlite3_finalize(walk);
  const double elapsed = seconds_since(start);
  sqlite3_close(db);
  if (seen != kRecords) std::fprintf(stderr, "sqlite walk saw %d records\n", seen);
  return {load, elapsed};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const auto [store_load, store_walk, store_walk_in_unit] = run_store(dir / "bench-store.DBZ");
  const auto [sqlite_load, sqlite_walk] = run_sqlite(dir / "bench-sqlite.db");
  std::printf("%d records       store      sqlite   ratio\n", kRecords);
  std::printf("load + 5 indexes %7.3f s  %7.3f s  %5.2f\n", store_load, sqlite_load,
              store_load / sqlite_load);
  // Both store walks are divided by the same SQLite walk; a ratio above 1 means the store took
  // longer.
  std::printf("walk State       %7.3f s  %7.3f s  %5.2f\n", store_walk, sqlite_walk,
              store_walk / sqlite_walk);
  std::printf("walk-in-unit State %7.3f s  %7.3f s  %5.2f\n", store_walk_in_unit, sqlite_walk,
              store_walk_in_unit / sqlite_walk);
  fs::remove(dir / "bench-store.DBZ");
  fs::remove(dir / "bench-sqlite.db");
  return 0;
}
