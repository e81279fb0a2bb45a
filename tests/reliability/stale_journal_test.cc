// A run killed while it rewrites KAV.DBZ (the index rebuild, the pack) leaves a hot journal
// beside it. The generator then builds a new KAV.DBZ and renames it over the old one: the
// journal must be dealt with first, so that it is never rolled into the new file. After every
// kill, the generator's new file is sound with every record and index, and a county pass
// changes exactly the county's rates.
//
// KAV_JOURNAL_KILLS=N asks for N kills of each kind (2 by default); KAV_SEED=S repeats them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/repeats.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::ChildProcess;
using kav::test::milliseconds;
using kav::test::SqlFile;
using kav::test::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 60'000;
constexpr const char kRebuild[] = "2\nk\n";
// County 3 in the big state, every rate up by one.
constexpr const char kCountyPass[] = "1\n3\nTX\nCOUNTY 3\nY\n+1\nY\nY\n\n\n";

kav::test::ChildOptions quiet(const std::string& program, const std::string& directory,
                              std::string input, std::vector<std::string> args = {}) {
  auto options = kav::test::utf8_run(program, directory, std::move(input));
  options.launch.args = std::move(args);
  options.collect_output = false;
  return options;
}

int run_through(const kav::test::ChildOptions& options) {
  ChildProcess child(options);
  return child.wait(milliseconds(300'000));
}

// The rate line i of the generated set has after the county pass: its old rate plus one, or
// a new record at one for a zip code that had none (every 20th from the 7th).
std::string expected_rate(int line) {
  constexpr double kRates[] = {7.25, 8.0, 6.125, 0.0};
  char text[16];
  std::snprintf(text, sizeof text, "%.4f", (line % 20 == 7 ? 0.0 : kRates[line % 4]) + 1.0);
  return text;
}

// Every tax record of County 3 in the big state holds its new rate, and the others their old.
void expect_county_pass(const std::string& directory, const std::string& moment) {
  std::map<std::string, std::vector<std::string>> rates;
  for (const auto& row :
       SqlFile(directory + "/TAX.DBZ").rows("SELECT ZipCode, TaxNum FROM TAXinfo"))
    rates[row[0]].push_back(row[1]);
  int wrong = 0;
  for (int line = 0; line < kLines; ++line) {
    const bool in_county = line / 1000 == 3 && line % 10 != 0;
    const auto found = rates.find(kav::test::zip_code_of(line));
    const std::size_t records = found == rates.end() ? 0 : found->second.size();
    if (in_county)
      wrong += records != 1 || found->second[0] != expected_rate(line);
    else
      wrong += records != (line % 20 == 7 ? 0u : 1u);
  }
  EXPECT_EQ(wrong, 0) << moment;
}

struct Tally {
  int kills = 0;
  int journals = 0;  // kills that left a journal beside KAV.DBZ
};

class StaleJournal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new TempDir;
    kav::test::write_zct_set(base_->path(), kLines);
    kav::test::write_location_database(base_->path(), kLines);
    kav::test::write_tax_database(base_->path(), kLines);
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  static void copy_base(const std::string& to) {
    for (const auto& entry : fs::directory_iterator(base_->path()))
      fs::copy_file(entry.path(), to + "/" + entry.path().filename().string());
  }

  // Kills the run at moments spread over its uncut length, then runs the generator and the
  // county pass over what the kill left. A run that ends before its moment is not counted; at
  // most five runs per kill wanted, and too few kills fail the test.
  void kill_and_regenerate(const char* what, const kav::test::ChildOptions& run) {
    const int wanted = kav::test::env_number("KAV_JOURNAL_KILLS", 2);
    auto random = kav::test::seeded_random(what);
    // The shorter of two uncut runs: a length taken at a moment of load would put most moments
    // after the runs' end once the load is gone.
    milliseconds uncut = milliseconds::max();
    for (int i = 0; i < 2; ++i) {
      TempDir dir;
      copy_base(dir.path());
      auto options = run;
      options.launch.directory = dir.path();
      const auto start = Clock::now();
      ASSERT_EQ(run_through(options), 0) << what << " uncut";
      uncut = std::min(uncut, std::chrono::duration_cast<milliseconds>(Clock::now() - start));
    }
    std::uniform_real_distribution<double> moment(0.0, 1.0);
    Tally tally;
    int runs = 0;
    for (; tally.kills < wanted && runs < 5 * wanted && !HasFailure(); ++runs) {
      TempDir dir;
      copy_base(dir.path());
      auto options = run;
      options.launch.directory = dir.path();
      const auto delay =
          milliseconds(static_cast<long>(moment(random) * static_cast<double>(uncut.count())));
      const std::string when = std::string(what) + " killed at " + std::to_string(delay.count()) +
                               " ms of " + std::to_string(uncut.count());
      {
        ChildProcess child(options);
        std::this_thread::sleep_for(delay);
        if (!child.running()) continue;
        child.kill_now();
      }
      ++tally.kills;
      if (fs::exists(dir.file("KAV.DBZ-journal"))) ++tally.journals;
      ASSERT_EQ(run_through(quiet(KAVGEN_PATH, dir.path(), "YES\n")), 0) << when;
      EXPECT_FALSE(fs::exists(dir.file("KAV.DBZ-journal"))) << when;
      ASSERT_EQ(run_through(quiet(KAVUTIL_PATH, dir.path(), kCountyPass)), 0) << when;
      SqlFile location(dir.file("KAV.DBZ"));
      EXPECT_EQ(location.integrity(), "ok") << when;
      EXPECT_EQ(location.value("SELECT count(*) FROM KAVinfo"), std::to_string(kLines)) << when;
      EXPECT_EQ(location.index_set("KAVinfo"), kav::test::expected_index_set(true)) << when;
      EXPECT_EQ(SqlFile(dir.file("TAX.DBZ")).integrity(), "ok") << when;
      expect_county_pass(dir.path(), when);
    }
    EXPECT_GE(tally.kills, wanted) << "in " << runs << " runs";
    std::cout << "[ repeats  ] " << what << ": " << tally.kills << " kills in " << runs << " runs, "
              << tally.journals
              << " left a journal beside KAV.DBZ; every new file sound, every pass right"
              << std::endl;
    RecordProperty("kills", tally.kills);
    RecordProperty("journals", tally.journals);
  }

  static TempDir* base_;
};

TempDir* StaleJournal::base_ = nullptr;

TEST_F(StaleJournal, AKilledRebuildIsNotRolledIntoTheNextGeneration) {
  kill_and_regenerate("rebuild", quiet(KAVUTIL_PATH, "", kRebuild));
}

TEST_F(StaleJournal, AKilledPackIsNotRolledIntoTheNextGeneration) {
  kill_and_regenerate("pack", quiet(PACK_TOOL_PATH, "", "", {"KAV.DBZ"}));
}

}  // namespace
