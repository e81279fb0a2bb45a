// Crash tests: the programs are killed with SIGKILL at random moments of a long run (a
// whole-state rate pass, a generator load with its index phase, an index rebuild), and after
// every kill the files must be sound, hold a whole pass or none of it, keep the old KAV.DBZ
// or a complete new one, keep every index, and the next run must work without help.
//
// KAV_CRASH_KILLS=N asks for N kills of each kind (8 by default: the rate pass's faults at every
// point of its writes are tests/rates/write_fault_test.cc's, in-process, and these kills are the
// outer check); KAV_CRASH_SEED=S repeats a run. The seed is printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/run_checks.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::ChildOptions;
using kav::test::ChildProcess;
using kav::test::env_number;
using kav::test::milliseconds;
using kav::test::since;
using kav::test::SqlFile;
using kav::test::TempDir;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 210'000;
constexpr int kNextRunLines = 1'000;
constexpr milliseconds kRunTimeout{600'000};

// The whole-state pass on the big state, and the small pass that serves as the next run.
constexpr const char kBigPass[] = "1\n1\nTX\nY\n+.5\nY\nY\n\n\n";
constexpr const char kSmallPass[] = "1\n1\nWY\nY\n+1\nY\nY\n\n\n";
// Choice 2; the key wait takes one character, then an empty reply ends the run.
constexpr const char kRebuild[] = "2\nk\n";

void copy(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

ChildOptions options(const std::string& program, const std::string& directory, std::string input) {
  ChildOptions options = kav::test::utf8_run(program, directory, std::move(input));
  options.collect_output = false;
  return options;
}

// Runs a program to its end; its exit status.
int run_through(const std::string& program, const std::string& directory,
                const std::string& input) {
  ChildProcess child(options(program, directory, input));
  return child.wait(kRunTimeout);
}

// The tax rows of every state but the small one, and those of the small one, each as one
// fingerprint of every field of every row in row id order.
struct TaxState {
  std::size_t big;
  std::size_t small;
  bool operator==(const TaxState&) const = default;
};

// The first connection to a file after a kill rolls back what the kill left half-written, as
// the next program to open it would; so the checks after a kill open their files to write.
constexpr auto kAfterKill = kav::test::SqlMode::ReadWrite;

std::size_t fingerprint(const kav::test::SqlRows& rows) {
  std::string all;
  for (const auto& row : rows)
    for (const auto& field : row) all.append(field).push_back('\x1f');
  return std::hash<std::string>{}(all);
}

TaxState tax_state(const std::string& directory) {
  SqlFile tax(directory + "/TAX.DBZ", kAfterKill);
  tax.run("ATTACH DATABASE '" + directory + "/KAV.DBZ' AS kav");
  const std::string small = "(SELECT ZipCode FROM kav.KAVinfo WHERE State = '" +
                            std::string(kav::test::kSmallState) + "')";
  const std::string columns = "SELECT rowid, ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo";
  return {fingerprint(tax.rows(columns + " WHERE ZipCode NOT IN " + small + " ORDER BY rowid")),
          fingerprint(tax.rows(columns + " WHERE ZipCode IN " + small + " ORDER BY rowid"))};
}

void expect_sound(const std::string& path, const std::string& moment) {
  SqlFile file(path, kAfterKill);
  EXPECT_EQ(file.integrity(), "ok") << path << " " << moment;
}

// A file byte for byte the same as its sound original is sound; any other gets the check.
void expect_sound_or_unchanged(const std::string& path, const std::string& original,
                               const std::string& moment) {
  if (kav::test::read_file(path) != original) expect_sound(path, moment);
}

void expect_index_sets(const std::string& directory, const std::string& moment) {
  SqlFile location(directory + "/KAV.DBZ", kAfterKill);
  EXPECT_EQ(location.index_set("KAVinfo"), kav::test::expected_index_set(true)) << moment;
  SqlFile tax(directory + "/TAX.DBZ", kAfterKill);
  EXPECT_EQ(tax.index_set("TAXinfo"), kav::test::expected_index_set(false)) << moment;
}

std::size_t location_count(const std::string& directory) {
  SqlFile location(directory + "/KAV.DBZ", kAfterKill);
  return std::stoul(location.rows("SELECT count(*) FROM KAVinfo")[0][0]);
}

// Made once per test program: the big source set and databases, and what an uncut run of each
// kind takes and leaves.
struct Base {
  TempDir dir;
  std::string sources;         // the big ZCT set
  std::string next_set;        // the small ZCT set of the generator's next run
  std::string databases;       // KAV.DBZ from the big set, TAX.DBZ
  std::string previous;        // KAV.DBZ from the small set: the generator's old file
  std::string kav_bytes;       // the big KAV.DBZ, checked sound
  std::string previous_bytes;  // the small one
  TaxState before{};
  TaxState after_big{};    // after the big pass
  TaxState after_small{};  // after the big pass and the small one
  TaxState small_only{};   // after the small pass alone
  milliseconds generate{}, pass{}, rebuild{};

  Base() {
    sources = dir.file("sources");
    next_set = dir.file("next-set");
    databases = dir.file("databases");
    previous = dir.file("previous");
    for (const auto& d : {sources, next_set, databases, previous}) fs::create_directory(d);
    kav::test::write_zct_set(sources, kLines);
    kav::test::write_zct_set(next_set, kNextRunLines);

    // The generator builds the location table from the big set: an uncut run, timed.
    link_sources(databases, sources);
    auto start = Clock::now();
    check_status(run_through(KAVGEN_PATH, databases, "YES\n"), "the generator's uncut run");
    generate = since(start);
    unlink_sources(databases);
    link_sources(previous, next_set);
    check_status(run_through(KAVGEN_PATH, previous, "YES\n"), "the small generator run");
    unlink_sources(previous);
    kav::test::write_tax_database(databases, kLines);
    for (const auto& file : {databases + "/KAV.DBZ", databases + "/TAX.DBZ", previous + "/KAV.DBZ"})
      expect_sound(file, "made for the crash tests");
    kav_bytes = kav::test::read_file(databases + "/KAV.DBZ");
    previous_bytes = kav::test::read_file(previous + "/KAV.DBZ");
    before = tax_state(databases);

    TempDir work;
    copy_databases(work.path());
    start = Clock::now();
    check_status(run_through(KAVUTIL_PATH, work.path(), kBigPass), "the uncut pass");
    pass = since(start);
    after_big = tax_state(work.path());
    check_status(run_through(KAVUTIL_PATH, work.path(), kSmallPass), "the small pass");
    after_small = tax_state(work.path());

    TempDir rebuilt;
    copy_databases(rebuilt.path());
    start = Clock::now();
    check_status(run_through(KAVUTIL_PATH, rebuilt.path(), kRebuild), "the uncut rebuild");
    rebuild = since(start);
    check_status(run_through(KAVUTIL_PATH, rebuilt.path(), kSmallPass), "the small pass");
    small_only = tax_state(rebuilt.path());
    std::cout << "[ crash    ] uncut runs: generator " << generate.count() << " ms, pass "
              << pass.count() << " ms, rebuild " << rebuild.count() << " ms" << std::endl;
  }

  void copy_databases(const std::string& to) const { kav::test::copy_databases(databases, to); }

  static void link_sources(const std::string& directory, const std::string& set) {
    for (int n = 1; n <= 8; ++n) {
      const std::string name = "/ZCT" + std::to_string(n) + ".DAT";
      fs::remove(directory + name);
      fs::create_symlink(set + name, directory + name);
    }
  }
  static void unlink_sources(const std::string& directory) {
    for (int n = 1; n <= 8; ++n) fs::remove(directory + "/ZCT" + std::to_string(n) + ".DAT");
  }
  static void check_status(int status, const std::string& what) {
    if (status != 0) {
      ADD_FAILURE() << what << " ended with status " << status;
      throw kav::test::TestStopped(what + " failed");
    }
  }
};

Base& base() {
  static Base made;
  return made;
}

// One kind of crash: how a directory is prepared, what runs, how long it takes uncut, and
// the checks after the kill.
struct CrashKind {
  const char* name;
  const char* program;
  const char* input;
  milliseconds Base::*duration;
  std::function<void(const std::string&)> prepare;
  // Given the directory and the moment's description; returns the outcome's name for the
  // figures ("none", "whole", ...).
  std::function<std::string(const std::string&, const std::string&)> check;
};

// What the runs of one kind share: how long a run takes as far as seen (the uncut run's time,
// lowered by every run that ended before its kill, since runs side by side or on a busy
// machine go at different speeds), the kills so far and the outcomes.
struct Tally {
  std::atomic<std::int64_t> duration_ms;
  std::atomic<int> kills = 0;
  std::mutex mutex;
  std::map<std::string, int> outcomes;
};

// One run: the directory prepared, the program started and killed at the fraction of a run's
// duration (unless it ended first), then the checks.
void crash_once(const CrashKind& kind, double fraction, Tally& tally) {
  TempDir dir;
  kind.prepare(dir.path());
  const milliseconds delay{static_cast<std::int64_t>(fraction * tally.duration_ms)};
  const std::string when = std::string(kind.name) + " killed at " + std::to_string(delay.count()) +
                           " ms of about " + std::to_string(tally.duration_ms) + " ms";
  {
    const auto start = Clock::now();
    ChildProcess child(options(kind.program, dir.path(), kind.input));
    while (since(start) < delay && child.running()) std::this_thread::sleep_for(milliseconds(5));
    if (child.running()) {
      child.kill_now();
      ++tally.kills;
    } else {
      EXPECT_EQ(child.wait(), 0) << kind.name << " ended on its own before " << when;
      const std::int64_t took = since(start).count();
      for (std::int64_t seen = tally.duration_ms; took < seen;)
        if (tally.duration_ms.compare_exchange_weak(seen, took)) break;
    }
  }
  const std::string outcome = kind.check(dir.path(), when);
  const std::lock_guard lock(tally.mutex);
  ++tally.outcomes[outcome];
}

// Kills runs of the kind at random moments, spread over a run's duration and a little beyond
// (so that some land in the commit and the end), until the wanted number of kills is reached.
// Several runs go on at once (KAV_CRASH_JOBS, 4 by default), each in its own directory; the
// moments come from the seed in a fixed order.
void crash_runs(const CrashKind& kind) {
  const int kills_wanted = env_number("KAV_CRASH_KILLS", 8);
  const int jobs = std::max(1, env_number("KAV_CRASH_JOBS", 4));
  const unsigned seed = kav::test::env_seed("KAV_CRASH_SEED");
  std::cout << "[ crash    ] " << kind.name << ": seed " << seed << " (KAV_CRASH_SEED=" << seed
            << " repeats the moments)" << std::endl;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(0.0, 1.2);
  std::vector<double> fractions(static_cast<std::size_t>(3 * kills_wanted));
  for (auto& fraction : fractions) fraction = moment(random);

  Tally tally;
  tally.duration_ms = (base().*kind.duration).count();
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      try {
        for (std::size_t i; tally.kills < kills_wanted && !::testing::Test::HasFailure() &&
                            (i = next++) < fractions.size();)
          crash_once(kind, fractions[i], tally);
      } catch (const kav::test::TestStopped&) {
        // The helper that stopped has reported the failure.
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_GE(tally.kills, kills_wanted);
  std::cout << "[ crash    ] " << kind.name << ": " << tally.kills << " kills survived in "
            << std::min(next.load(), fractions.size()) << " runs; outcomes:";
  for (const auto& [outcome, count] : tally.outcomes) std::cout << " " << outcome << " " << count;
  std::cout << std::endl;
  ::testing::Test::RecordProperty("kills", tally.kills.load());
}

TEST(CrashTest, KilledRatePassLeavesAWholePassOrNone) {
  crash_runs({"rate pass", KAVUTIL_PATH, kBigPass, &Base::pass,
              [](const std::string& dir) { base().copy_databases(dir); },
              [](const std::string& dir, const std::string& when) {
                // The next run meets whatever the kill left and must do its own pass.
                EXPECT_EQ(run_through(KAVUTIL_PATH, dir, kSmallPass), 0) << when;
                expect_sound_or_unchanged(dir + "/KAV.DBZ", base().kav_bytes, when);
                expect_sound(dir + "/TAX.DBZ", when);
                const TaxState state = tax_state(dir);
                const Base& b = base();
                if (state == TaxState{b.before.big, b.small_only.small}) return "none";
                EXPECT_EQ(state, b.after_small) << "the tax table holds part of a pass " << when;
                return "whole";
              }});
}

TEST(CrashTest, KilledGeneratorLeavesTheOldFileOrACompleteNewOne) {
  crash_runs({"generator", KAVGEN_PATH, "YES\n", &Base::generate,
              [](const std::string& dir) {
                copy(base().previous + "/KAV.DBZ", dir + "/KAV.DBZ");
                Base::link_sources(dir, base().sources);
              },
              [](const std::string& dir, const std::string& when) {
                const std::string kav = dir + "/KAV.DBZ";
                std::string outcome = "old";
                if (kav::test::read_file(kav) != base().previous_bytes) {
                  outcome = "new";
                  expect_sound(kav, when);
                  EXPECT_EQ(location_count(dir), static_cast<std::size_t>(kLines)) << when;
                  SqlFile location(kav, kAfterKill);
                  EXPECT_EQ(location.index_set("KAVinfo"), kav::test::expected_index_set(true))
                      << when;
                }
                // The next run builds from the small set over whatever the kill left behind.
                Base::link_sources(dir, base().next_set);
                EXPECT_EQ(run_through(KAVGEN_PATH, dir, "YES\n"), 0) << when;
                EXPECT_FALSE(fs::exists(dir + "/KAV.DBZ.new")) << when;
                expect_sound(kav, when);
                EXPECT_EQ(location_count(dir), static_cast<std::size_t>(kNextRunLines)) << when;
                return outcome;
              }});
}

TEST(CrashTest, KilledRebuildLeavesEveryIndex) {
  crash_runs({"rebuild", KAVUTIL_PATH, kRebuild, &Base::rebuild,
              [](const std::string& dir) { base().copy_databases(dir); },
              [](const std::string& dir, const std::string& when) {
                EXPECT_EQ(run_through(KAVUTIL_PATH, dir, kSmallPass), 0) << when;
                expect_sound_or_unchanged(dir + "/KAV.DBZ", base().kav_bytes, when);
                expect_sound(dir + "/TAX.DBZ", when);
                expect_index_sets(dir, when);
                EXPECT_EQ(tax_state(dir), base().small_only) << when;
                EXPECT_EQ(location_count(dir), static_cast<std::size_t>(kLines)) << when;
                return "indexed";
              }});
}

}  // namespace
