// Kills in an import of a state's boundary file: kavrate import --format sst-boundary of a large
// file killed with SIGKILL at random moments (reading, writing the boundary, the rates,
// committing). After every kill TAX.DBZ is sound and holds the whole import (its boundary, its
// rates and its batch) or nothing of it, and the next import works.
//
// KAV_BOUNDARY_KILLS=N asks for N kills (3 by default); KAV_CRASH_SEED=S repeats a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
using kav::test::TempDir;
using Clock = std::chrono::steady_clock;

// ZIP+4 ranges per zip code of Ohio, each of 100 codes.
constexpr int kRangesPerZip = 100;

// The tax table, the journal and the boundary, as lines.
std::vector<std::string> tax_journal_boundary(const std::string& directory) {
  auto lines = kav::test::tax_and_journal(directory);
  for (auto& line :
       SqlFile(directory + "/TAX.DBZ").lines("SELECT count(*), max(low) FROM TAXboundary"))
    lines.push_back(line);
  return lines;
}

kav::test::ChildOptions import_run(const std::string& directory, const std::string& format,
                                   const std::string& file) {
  auto options = kav::test::utf8_run(KAVRATE_PATH, directory, "");
  options.launch.args = {"import", "--accept-review", "--format", format, file};
  options.collect_output = false;
  return options;
}

void expect_import(const std::string& directory, const std::string& format,
                   const std::string& file) {
  ChildProcess child(import_run(directory, format, file));
  if (child.wait(milliseconds{600'000}) != 0) {
    ADD_FAILURE() << "import of " << file << " failed";
    throw kav::test::TestStopped("import failed");
  }
}

// A boundary record of Ohio: a ZIP+4 range of the zip code in Franklin county, Columbus, with
// special district 12 on every other range.
std::string range_record(const std::string& zip, int range) {
  char low[8], high[8];
  std::snprintf(low, sizeof low, "%04d", range * 100);
  std::snprintf(high, sizeof high, "%04d", range * 100 + 99);
  std::string line = "4,20000101,99991231,,,,,,,,,,,,COLUMBUS,,," + zip + "," + low + "," + zip +
                     "," + high + ",,39,01,049,18000,,,";
  if (range % 2 == 1) line += ",00,12,26";
  return line + "\r\n";
}

// The sample's databases with Ohio's rates imported, and a boundary file giving its zip codes
// new rates.
struct Base {
  TempDir dir;
  std::string boundary;
  std::vector<std::string> before, after;
  milliseconds duration{};

  Base() {
    kav::test::copy_zct_set(SAMPLE_DATA_DIR, dir.path());
    kav::test::demofiles::make_demo_databases(dir.path(), {{"OH", "5.5"}});
    kav::test::write_file(dir.file("rates.csv"),
                          "39,45,39,0.05750,0.05750,0,0,20000101,99991231\r\n"
                          "39,00,049,0.01250,0.01250,0,0,20000101,99991231\r\n"
                          "39,01,18000,0.00500,0.00500,0,0,20000101,99991231\r\n"
                          "39,26,12,0.00250,0.00250,0,0,20000101,99991231\r\n");
    expect_import(dir.path(), "sst-rate", "rates.csv");
    std::string rows;
    for (const auto& zip : SqlFile(dir.file("KAV.DBZ"))
                               .lines("SELECT DISTINCT rtrim(ZipCode) FROM KAVinfo WHERE State = "
                                      "'OH' ORDER BY 1")) {
      for (int range = 0; range < kRangesPerZip; ++range) rows += range_record(zip, range);
    }
    boundary = dir.file("boundary.csv");
    kav::test::write_file(boundary, rows);
    before = tax_journal_boundary(dir.path());

    // The shorter of two uncut runs: a length taken at a moment of load would put most moments
    // after the runs' end once the load is gone.
    duration = milliseconds::max();
    for (int i = 0; i < 2; ++i) {
      TempDir uncut;
      kav::test::copy_databases(dir.path(), uncut.path());
      const auto started = Clock::now();
      expect_import(uncut.path(), "sst-boundary", boundary);
      duration = std::min(duration, since(started));
      after = tax_journal_boundary(uncut.path());
    }
    std::cout << "[ crash    ] uncut boundary import: " << duration.count() << " ms" << std::endl;
  }
};

TEST(BoundaryImportKill, KilledImportLeavesItWholeOrNone) {
  const Base base;
  ASSERT_NE(base.before, base.after);
  const int kills_wanted = kav::test::env_number("KAV_BOUNDARY_KILLS", 3);
  const unsigned seed = kav::test::env_seed("KAV_CRASH_SEED");
  std::cout << "[ crash    ] boundary import: seed " << seed << std::endl;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(0.0, 1.2);
  int kills = 0;
  for (int run = 0; kills < kills_wanted && run < 5 * kills_wanted && !HasFailure(); ++run) {
    TempDir dir;
    kav::test::copy_databases(base.dir.path(), dir.path());
    const milliseconds delay{static_cast<std::int64_t>(moment(random) * base.duration.count())};
    const std::string when = "killed at " + std::to_string(delay.count()) + " ms of about " +
                             std::to_string(base.duration.count()) + " ms";
    {
      const auto start = Clock::now();
      ChildProcess child(import_run(dir.path(), "sst-boundary", base.boundary));
      while (since(start) < delay && child.running()) std::this_thread::sleep_for(milliseconds(2));
      if (child.running()) {
        child.kill_now();
        ++kills;
      } else {
        EXPECT_EQ(child.wait(), 0) << "ended on its own before " << when;
      }
    }
    EXPECT_EQ(SqlFile(dir.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).integrity(), "ok")
        << when;
    const auto state = tax_journal_boundary(dir.path());
    if (state == base.before) {
      expect_import(dir.path(), "sst-boundary", base.boundary);
      EXPECT_EQ(tax_journal_boundary(dir.path()), base.after) << when;
    } else {
      EXPECT_EQ(state, base.after) << "part of an import " << when;
    }
  }
  EXPECT_GE(kills, kills_wanted);
}

}  // namespace
