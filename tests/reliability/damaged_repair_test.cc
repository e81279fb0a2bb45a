// The repair of damaged copies of the sample's TAX.DBZ, as scripts/demo makes it: chosen damages
// of three pages, and three pages at random. Every repair ends within a generous hang guard,
// leaves a sound file and keeps every row that a lookup by its key still finds in the damaged
// file (the rows of the pages that are not damaged, as far as SQLite can reach them), and no
// row the file did not hold.
//
// KAV_REPAIR_DAMAGES=N asks for N random damages (5 by default); KAV_SEED=S repeats them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/damage.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/repeats.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::test::milliseconds;
using kav::test::SqlFile;
using kav::test::SqlRows;
using kav::test::TempDir;
using Clock = std::chrono::steady_clock;

// A repair of the sample's files takes well under a second; one that recursed into every
// range its reads could not pass took minutes.
constexpr milliseconds kHangGuard{30'000};

// The tables of TAX.DBZ and the columns that find one of their rows.
struct KeyedTable {
  const char* name;
  const char* key;  // the key columns, joined by ", "
  const char* lookup;
};
constexpr KeyedTable kTables[] = {
    {"TAXinfo", "rowid", "SELECT rowid, * FROM TAXinfo WHERE rowid = ?1"},
    {"TAXbatch", "id", "SELECT id, * FROM TAXbatch WHERE id = ?1"},
    {"TAXchange", "batch, zip",
     "SELECT batch, zip, * FROM TAXchange WHERE batch = ?1 AND zip = ?2"},
};

std::vector<std::string> rows_in_order(const std::string& path, const KeyedTable& table) {
  return SqlFile(path).lines("SELECT " + std::string(table.key) + ", * FROM " + table.name +
                             " ORDER BY " + table.key);
}

std::string named(const std::vector<long>& pages) {
  std::string text = "pages";
  for (const long page : pages) text += " " + std::to_string(page);
  return text;
}

// What one repair of a damaged copy took and kept.
struct Outcome {
  milliseconds took{};
  std::size_t kept = 0;
  std::size_t lost = 0;  // rows the undamaged file held that the repaired one does not
};

// The rows of `part` that `whole` lacks.
std::vector<std::string> missing(const std::vector<std::string>& part,
                                 const std::vector<std::string>& whole) {
  const std::set<std::string> rows(whole.begin(), whole.end());
  std::vector<std::string> result;
  for (const auto& row : part)
    if (!rows.contains(row)) result.push_back(row);
  return result;
}

class DamagedRepair : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    databases_.make(kav::test::demofiles::read_state_rates(STATE_RATES_CSV));
  }
  static void TearDownTestSuite() { databases_.drop(); }

  // Damages the pages of a copy of the sample's TAX.DBZ, changed first by the SQL when one is
  // given, and repairs it.
  static Outcome repair_damaged(const std::vector<long>& pages, const std::string& change = "") {
    TempDir dir;
    databases_.copy_to(dir);
    const std::string tax = dir.file("TAX.DBZ");
    if (!change.empty()) SqlFile(tax, kav::test::SqlMode::ReadWrite).run(change);
    std::map<std::string, SqlRows> keys;
    std::map<std::string, std::vector<std::string>> before;
    for (const auto& table : kTables) {
      keys[table.name] = SqlFile(tax).rows("SELECT " + std::string(table.key) + " FROM " +
                                           table.name + " ORDER BY " + table.key);
      before[table.name] = rows_in_order(tax, table);
    }
    for (const long page : pages) kav::test::damage_page(tax, page);
    std::map<std::string, std::vector<std::string>> findable;
    for (const auto& table : kTables)
      findable[table.name] = kav::test::rows_found(tax, table.lookup, keys[table.name]);

    const auto start = Clock::now();
    const auto result =
        kav::test::run_redirected({REPAIR_TOOL_PATH, {"TAX.DBZ"}, dir.path(), {}}, "", kHangGuard);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    const std::string what = named(pages) + "\n" + result.out;
    EXPECT_EQ(result.status, 0) << what;
    // Progress is for a terminal: the report redirected holds none.
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << what;
    EXPECT_EQ(SqlFile(tax).integrity(), "ok") << what;
    Outcome outcome{took, 0, 0};
    for (const auto& table : kTables) {
      const auto after = rows_in_order(tax, table);
      EXPECT_EQ(missing(findable[table.name], after), std::vector<std::string>{})
          << table.name << ": rows still found in the damaged file but not kept, " << what;
      EXPECT_EQ(missing(after, before[table.name]), std::vector<std::string>{})
          << table.name << ": rows the file did not hold, " << what;
      outcome.kept += after.size();
      outcome.lost += before[table.name].size() - std::min(before[table.name].size(), after.size());
    }
    return outcome;
  }

  static kav::test::demofiles::SuiteDatabases databases_;
};

kav::test::demofiles::SuiteDatabases DamagedRepair::databases_;

std::string page_type(const std::string& path, long page) {
  return SqlFile(path).value("SELECT name || ' ' || pagetype FROM dbstat WHERE pageno = ?1",
                             {std::to_string(page)});
}

// Tax records far beyond the others in row id, as another program may have added them; the
// indexes list them.
constexpr char kFarRecords[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) INSERT INTO "
    "TAXinfo (rowid, ZipCode, TaxNum, Notes, Hold1, Hold2) SELECT 1000000000000 + i * "
    "1000000000, printf('%05d', 99900 + i), '1.0000', '', '', '' FROM n";

// Three pages of the tax table's leaves; its last two leaves, which hold the far records (a
// salvage that halved every range it could not read spent millions of reads up to them); and
// three of the journal's leaves: rows between two damaged places of a table are kept too.
TEST_F(DamagedRepair, ThreeDamagedPagesAreRepairedWithinTheHangGuard) {
  TempDir dir;
  databases_.copy_to(dir);
  const std::string tax = dir.file("TAX.DBZ");
  // The pages where the damage was found, or where the file's layout has put the tax table's
  // next leaves since: the first of them at or after each.
  std::vector<long> found;
  for (const long page : {378, 673, 694}) {
    found.push_back(std::stol(SqlFile(tax).value(
        "SELECT min(pageno) FROM dbstat WHERE name = 'TAXinfo' AND pagetype = 'leaf' AND "
        "pageno >= ?1",
        {std::to_string(page)})));
    ASSERT_EQ(page_type(tax, found.back()), "TAXinfo leaf") << page;
  }
  const auto journal = kav::test::leaf_pages(tax, "TAXchange");
  ASSERT_GT(journal.size(), 10u);
  SqlFile(tax, kav::test::SqlMode::ReadWrite).run(kFarRecords);
  const auto tax_leaves = SqlFile(tax).rows(
      "SELECT pageno FROM dbstat WHERE name = 'TAXinfo' AND pagetype = 'leaf' ORDER BY path");
  ASSERT_GT(tax_leaves.size(), 10u);
  const auto leaf = [&](std::size_t at) { return std::stol(tax_leaves[at].at(0)); };
  struct Case {
    std::vector<long> pages;
    std::string change;
  };
  const Case cases[] = {
      {found, ""},
      {{leaf(tax_leaves.size() / 2), leaf(tax_leaves.size() - 2), leaf(tax_leaves.size() - 1)},
       kFarRecords},
      {{journal[journal.size() / 4], journal[journal.size() / 2], journal[journal.size() * 3 / 4]},
       ""},
  };
  for (const auto& [pages, change] : cases) {
    const Outcome outcome = repair_damaged(pages, change);
    EXPECT_GT(outcome.lost, 0u) << named(pages);
    std::cout << "[ damaged  ] " << named(pages) << ": " << outcome.took.count() << " ms, "
              << outcome.kept << " rows kept, " << outcome.lost << " lost" << std::endl;
  }
}

// Random damages of three pages each, anywhere but the file's first page (its header and
// schema, without which nothing can be repaired).
TEST_F(DamagedRepair, RandomThreePageDamagesEachFinishAndKeepEveryRowStillFound) {
  const int damages = kav::test::env_number("KAV_REPAIR_DAMAGES", 5);
  auto random = kav::test::seeded_random("random three-page damages of the repair");
  TempDir dir;
  databases_.copy_to(dir);
  const long pages = std::stol(SqlFile(dir.file("TAX.DBZ")).value("PRAGMA page_count"));
  std::uniform_int_distribution<long> page(2, pages);
  std::vector<milliseconds> times;
  std::size_t kept = 0;
  std::size_t lost = 0;
  for (int run = 0; run < damages && !::testing::Test::HasFailure(); ++run) {
    std::set<long> chosen;
    while (chosen.size() < 3) chosen.insert(page(random));
    const Outcome outcome = repair_damaged({chosen.begin(), chosen.end()});
    times.push_back(outcome.took);
    kept += outcome.kept;
    lost += outcome.lost;
  }
  std::sort(times.begin(), times.end());
  ASSERT_FALSE(times.empty());
  std::cout << "[ repeats  ] random three-page damages: " << times.size() << " repairs of " << pages
            << " pages, longest " << times.back().count() << " ms, median "
            << times[times.size() / 2].count() << " ms; " << kept << " rows kept, " << lost
            << " lost" << std::endl;
  RecordProperty("longest_ms", static_cast<int>(times.back().count()));
  RecordProperty("median_ms", static_cast<int>(times[times.size() / 2].count()));
}

}  // namespace
