// Programs at once in one folder: two generators started at spread delays, a generator while
// the utility holds the files open, two rate passes at once, a pack while another utility waits
// at its menu. Never an empty or partial KAV.DBZ, a generator that finds another at work reports
// the lock and changes nothing, no rate is lost or half-written, and the files stay sound.
//
// KAV_RACE_PAIRS=N asks for N generator pairs and N pass pairs (6 by default); KAV_RACE_LINES=L
// gives the generator pairs a source set of L lines (120,000 by default; a set whose run takes
// longer than the lock wait also shows refusals).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/lock_wait.h"
#include "tests/harness/run_checks.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::build_files_left;
using kav::test::ChildOptions;
using kav::test::ChildProcess;
using kav::test::env_number;
using kav::test::milliseconds;
using kav::test::read_file;
using kav::test::SqlFile;
using kav::test::tax_rows;
using kav::test::TempDir;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 120'000;
constexpr int kTaxLines = 20'000;
constexpr milliseconds kRunTimeout{300'000};
constexpr const char kLockReport[] = "Database file is locked by another program in module kavgen";
constexpr const char kPass[] = "1\n1\nTX\nY\n+1\nY\nY\n\n\n";

ChildOptions run_of(const std::string& program, const std::string& directory, std::string input) {
  return kav::test::utf8_run(program, directory, std::move(input));
}

void expect_complete_location_file(const std::string& directory, int lines) {
  SqlFile file(directory + "/KAV.DBZ");
  EXPECT_EQ(file.integrity(), "ok");
  EXPECT_EQ(file.rows("SELECT count(*) FROM KAVinfo")[0][0], std::to_string(lines));
  EXPECT_EQ(file.index_set("KAVinfo"), kav::test::expected_index_set(true));
  EXPECT_FALSE(build_files_left(directory));
}

// How a generator run ended: complete, or refused by the lock before it showed anything.
enum class Ending { kComplete, kLocked, kOther };

Ending ending_of(int status, const std::string& out) {
  if (status == 0 && out.find("-- End --") != std::string::npos) return Ending::kComplete;
  if (status == 255 && out.find(kLockReport) != std::string::npos &&
      out.find("Generating") == std::string::npos)
    return Ending::kLocked;
  return Ending::kOther;
}

// A second generator while the first holds the folder (here: waiting at its confirmation)
// waits, then reports the lock and touches nothing; the first then runs to its end.
TEST(Generators, SecondIsRefusedWhileTheFirstRuns) {
  TempDir dir;
  kav::test::write_zct_set(dir.path(), 2'000);
  ASSERT_EQ(kav::test::run_to_end(run_of(KAVGEN_PATH, dir.path(), "YES\n")).status, 0);
  const std::string old_file = read_file(dir.file("KAV.DBZ"));

  ChildOptions first_options = run_of(KAVGEN_PATH, dir.path(), "");
  first_options.keep_input_open = true;
  ChildProcess first(first_options);
  ASSERT_TRUE(first.wait_for_output("Type YES in capital letters"));
  ChildOptions second_options = run_of(KAVGEN_PATH, dir.path(), "YES\n");
  second_options.launch.environment.push_back(kav::test::short_lock_wait_setting());
  const kav::test::ChildOutcome second = kav::test::run_to_end(second_options);
  EXPECT_EQ(ending_of(second.status, second.out), Ending::kLocked) << second.out;
  EXPECT_EQ(read_file(dir.file("KAV.DBZ")), old_file);
  EXPECT_FALSE(build_files_left(dir.path()));

  first.write_input("YES\n");
  const int status = first.wait(kRunTimeout);
  EXPECT_EQ(ending_of(status, first.output()), Ending::kComplete) << status << first.output();
  expect_complete_location_file(dir.path(), 2'000);
}

// Pairs started at delays spread over a whole run: each run is complete or refused, and the
// file left is always a complete one.
TEST(Generators, PairsAtSpreadDelays) {
  const int pairs = env_number("KAV_RACE_PAIRS", 6);
  const int lines = env_number("KAV_RACE_LINES", kLines);
  TempDir dir;
  kav::test::write_zct_set(dir.path(), lines);
  auto start = Clock::now();
  ASSERT_EQ(kav::test::run_to_end(run_of(KAVGEN_PATH, dir.path(), "YES\n")).status, 0);
  const auto whole = Clock::now() - start;
  std::map<Ending, int> endings;
  for (int i = 0; i < pairs; ++i) {
    const auto delay = std::chrono::duration_cast<milliseconds>(whole * i / pairs);
    SCOPED_TRACE(delay.count());
    ChildProcess first(run_of(KAVGEN_PATH, dir.path(), "YES\n"));
    std::this_thread::sleep_for(delay);
    ChildProcess second(run_of(KAVGEN_PATH, dir.path(), "YES\n"));
    for (ChildProcess* run : {&first, &second}) {
      const int status = run->wait(kRunTimeout);
      const Ending ending = ending_of(status, run->output());
      EXPECT_NE(ending, Ending::kOther) << run->output();
      ++endings[ending];
    }
    expect_complete_location_file(dir.path(), lines);
  }
  std::cout << "[ race     ] " << pairs << " generator pairs of " << lines << " lines (a run "
            << std::chrono::duration_cast<milliseconds>(whole).count()
            << " ms): " << endings[Ending::kComplete] << " runs complete, "
            << endings[Ending::kLocked] << " refused by the lock" << std::endl;
}

// ---- The utility.

struct Databases {
  TempDir base;
  std::map<std::string, std::string> once;   // after one pass
  std::map<std::string, std::string> twice;  // after two

  Databases() {
    kav::test::write_location_database(base.path(), kTaxLines);
    kav::test::write_tax_database(base.path(), kTaxLines);
    TempDir work;
    copy_to(work.path());
    EXPECT_EQ(kav::test::run_to_end(run_of(KAVUTIL_PATH, work.path(), kPass)).status, 0);
    once = tax_rows(work.path());
    EXPECT_EQ(kav::test::run_to_end(run_of(KAVUTIL_PATH, work.path(), kPass)).status, 0);
    twice = tax_rows(work.path());
  }
  void copy_to(const std::string& directory) const {
    kav::test::copy_databases(base.path(), directory);
  }
};

void expect_sound(const std::string& directory) {
  for (const char* name : {"KAV.DBZ", "TAX.DBZ"}) {
    SqlFile file(directory + "/" + name);
    EXPECT_EQ(file.integrity(), "ok") << name;
  }
}

// Two passes at once over the same state: each is one unit of work, so the tax table shows both
// of them whole, or one when the other was refused by the lock; never a part of one.
TEST(Utilities, TwoPassesAtOnce) {
  const int pairs = env_number("KAV_RACE_PAIRS", 6);
  const Databases databases;
  int both = 0;
  for (int i = 0; i < pairs; ++i) {
    TempDir dir;
    databases.copy_to(dir.path());
    ChildProcess first(run_of(KAVUTIL_PATH, dir.path(), kPass));
    std::this_thread::sleep_for(milliseconds{i * 20});
    ChildProcess second(run_of(KAVUTIL_PATH, dir.path(), kPass));
    int done = 0;
    for (ChildProcess* run : {&first, &second}) {
      const int status = run->wait(kRunTimeout);
      if (status == 0) {
        ++done;
      } else {
        EXPECT_NE(run->output().find("Database file is locked by another program"),
                  std::string::npos)
            << run->output();
      }
    }
    expect_sound(dir.path());
    EXPECT_EQ(tax_rows(dir.path()), done == 2 ? databases.twice : databases.once) << done;
    if (done == 2) ++both;
  }
  std::cout << "[ race     ] " << pairs << " pass pairs: " << both << " with both passes done"
            << std::endl;
}

// The generator replaces KAV.DBZ while a utility holds it open at its menu: the utility goes on
// with the file it opened, its pass lands whole in TAX.DBZ, and both files are sound.
TEST(Utilities, GeneratorWhileTheUtilityHoldsTheFiles) {
  const Databases databases;
  TempDir dir;
  databases.copy_to(dir.path());
  kav::test::write_zct_set(dir.path(), kTaxLines);
  ChildOptions options = run_of(KAVUTIL_PATH, dir.path(), "");
  options.keep_input_open = true;
  ChildProcess utility(options);
  ASSERT_TRUE(utility.wait_for_output("Please enter your selection:"));
  ASSERT_EQ(kav::test::run_to_end(run_of(KAVGEN_PATH, dir.path(), "YES\n")).status, 0);
  utility.write_input(kPass);
  utility.close_input();
  EXPECT_EQ(utility.wait(kRunTimeout), 0) << utility.output();
  expect_sound(dir.path());
  expect_complete_location_file(dir.path(), kTaxLines);
  EXPECT_EQ(tax_rows(dir.path()), databases.once);
}

// A pack by one utility while another waits at its menu with both tables open: the waiting one
// then makes its pass over the packed files, and nothing is lost.
TEST(Utilities, PackWhileAnotherWaitsAtTheMenu) {
  const Databases databases;
  TempDir dir;
  databases.copy_to(dir.path());
  fs::copy_file(PACK_TOOL_PATH, dir.file("ISAMPACK.EXE"));
  ChildOptions options = run_of(KAVUTIL_PATH, dir.path(), "");
  options.keep_input_open = true;
  ChildProcess waiting(options);
  ASSERT_TRUE(waiting.wait_for_output("Please enter your selection:"));
  const auto pack = kav::test::run_to_end(run_of(KAVUTIL_PATH, dir.path(), "4\nk\n"));
  EXPECT_EQ(pack.status, 0) << pack.out;
  EXPECT_NE(pack.out.find("Packing Complete . . ."), std::string::npos) << pack.out;
  waiting.write_input(kPass);
  waiting.close_input();
  EXPECT_EQ(waiting.wait(kRunTimeout), 0) << waiting.output();
  expect_sound(dir.path());
  EXPECT_EQ(tax_rows(dir.path()), databases.once);
}

}  // namespace
