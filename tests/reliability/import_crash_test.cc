// Kills in an import: kavrate import of a large vendor table killed with SIGKILL at random
// moments (reading, planning, writing, committing). After every kill TAX.DBZ is sound and holds
// the whole import with its complete batch or nothing of it, and the next import works.
//
// KAV_IMPORT_KILLS=N asks for N kills (3 by default: the import's faults at every point of its
// writes are tests/rates/write_fault_test.cc's, in-process, and these kills are the outer check);
// KAV_CRASH_SEED=S repeats a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/run_checks.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"
#include "tests/reliability/tax_file_lines.h"

namespace {

using kav::test::ChildProcess;
using kav::test::milliseconds;
using kav::test::since;
using kav::test::SqlFile;
using kav::test::tax_and_journal;
using kav::test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 400'000;

using kav::test::env_number;

kav::test::ChildOptions import_run(const std::string& directory, const std::string& table) {
  auto options = kav::test::utf8_run(KAVRATE_PATH, directory, "");
  options.launch.args = {"import", "--accept-review", table};
  options.collect_output = false;
  return options;
}

// The sample's databases with a batch already in the journal (every zip code at 5 percent),
// and a vendor table of kRows rows giving every zip code a new rate.
struct Base {
  TempDir dir;
  std::string table;
  std::vector<std::string> before, after;
  milliseconds duration{};

  Base() {
    kav::test::copy_zct_set(SAMPLE_DATA_DIR, dir.path());
    kav::test::demofiles::make_demo_databases(dir.path(), {});
    std::string start = "zip,state,city,county,rate\n";
    std::vector<std::pair<std::string, std::string>> zip_states;
    for (const auto& row : SqlFile(dir.file("KAV.DBZ"))
                               .rows("SELECT DISTINCT rtrim(ZipCode), rtrim(State) FROM KAVinfo"))
      zip_states.emplace_back(row[0], row[1]);
    for (const auto& [zip, state] : zip_states) start += zip + "," + state + ",,,5\n";
    kav::test::write_file(dir.file("start.csv"), start);
    expect_import(dir.path(), "start.csv");

    // Rates from 0.060 to 0.099 by the zip code, the same on every row of a zip code.
    std::string rows = "State,ZipCode,TaxRegionName,EstimatedCombinedRate\n";
    for (int i = 0; i < kRows; ++i) {
      const auto& [zip, state] = zip_states[static_cast<std::size_t>(i) % zip_states.size()];
      rows += state + "," + zip + ",R,0.0" + std::to_string(60 + std::stoi(zip) % 40) + "\n";
    }
    table = dir.file("vendor.csv");
    kav::test::write_file(table, rows);
    before = tax_and_journal(dir.path());

    // The shorter of two uncut runs: a length taken at a moment of load would put most moments
    // after the runs' end once the load is gone.
    duration = milliseconds::max();
    for (int i = 0; i < 2; ++i) {
      TempDir uncut;
      copy_databases(uncut.path());
      const auto started = Clock::now();
      expect_import(uncut.path(), table);
      duration = std::min(duration, since(started));
      after = tax_and_journal(uncut.path());
    }
    std::cout << "[ crash    ] uncut import of " << kRows << " rows: " << duration.count() << " ms"
              << std::endl;
  }

  void copy_databases(const std::string& to) const { kav::test::copy_databases(dir.path(), to); }

  static void expect_import(const std::string& directory, const std::string& table) {
    ChildProcess child(import_run(directory, table));
    if (child.wait(milliseconds{600'000}) != 0) {
      ADD_FAILURE() << "import of " << table << " failed";
      throw kav::test::TestStopped("import failed");
    }
  }
};

TEST(ImportCrashTest, KilledImportLeavesItWholeOrNone) {
  const Base base;
  ASSERT_NE(base.before, base.after);
  const int kills_wanted = env_number("KAV_IMPORT_KILLS", 3);
  const unsigned seed = kav::test::env_seed("KAV_CRASH_SEED");
  std::cout << "[ crash    ] import: seed " << seed << std::endl;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(0.0, 1.2);
  int kills = 0, none = 0, whole = 0;
  for (int run = 0; kills < kills_wanted && run < 5 * kills_wanted && !HasFailure(); ++run) {
    TempDir dir;
    base.copy_databases(dir.path());
    const milliseconds delay{static_cast<std::int64_t>(moment(random) * base.duration.count())};
    const std::string when = "killed at " + std::to_string(delay.count()) + " ms of about " +
                             std::to_string(base.duration.count()) + " ms";
    {
      const auto start = Clock::now();
      ChildProcess child(import_run(dir.path(), base.table));
      while (since(start) < delay && child.running()) std::this_thread::sleep_for(milliseconds(2));
      if (child.running()) {
        child.kill_now();
        ++kills;
      } else {
        EXPECT_EQ(child.wait(), 0) << "ended on its own before " << when;
      }
    }
    // The first connection after a kill rolls a half-written journal back: a read-only one cannot.
    EXPECT_EQ(SqlFile(dir.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).integrity(), "ok")
        << when;
    const auto state = tax_and_journal(dir.path());
    if (state == base.before) {
      ++none;
      // The next run meets what the kill left and makes the whole import.
      Base::expect_import(dir.path(), base.table);
      EXPECT_EQ(tax_and_journal(dir.path()), base.after) << when;
    } else {
      ++whole;
      EXPECT_EQ(state, base.after) << "part of an import " << when;
    }
  }
  EXPECT_GE(kills, kills_wanted);
  std::cout << "[ crash    ] import: " << kills << " kills; outcomes: none " << none << ", whole "
            << whole << std::endl;
}

}  // namespace
