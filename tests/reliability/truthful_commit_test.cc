// Another program holds a read transaction on TAX.DBZ while a pass commits: the COMMIT waits
// for the busy timeout and may fail. The outcome must be the truth: a pass reported as failed
// has written nothing, now or later, and a pass that ended normally is in the file. The reader
// lets go at delays spread around the busy timeout, which the pass is given as one second
// (KAV_BUSY_TIMEOUT_MS) rather than an operator's five.
//
// KAV_COMMIT_RUNS=N asks for N runs (2 by default); KAV_SEED=S repeats their delays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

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

constexpr int kLines = 2'000;
constexpr const char kPass[] = "1\n1\nWY\nY\n+1\nY\nY\n\n\n";
constexpr milliseconds kBusyTimeout{1'000};

// The sum of every rate, which the pass raises by one for each of its records.
std::string total(const std::string& tax) {
  return SqlFile(tax).value("SELECT total(TaxNum) FROM TAXinfo");
}

TEST(TruthfulCommit, APassFailedAtCommitWritesNothingAndOneReportedDoneIsWritten) {
  TempDir base;
  kav::test::write_location_database(base.path(), kLines);
  kav::test::write_tax_database(base.path(), kLines);
  const std::string before = total(base.file("TAX.DBZ"));
  const int runs = kav::test::env_number("KAV_COMMIT_RUNS", 2);
  auto random = kav::test::seeded_random("a reader held over the pass's commit");
  // The first run holds the reader until the pass has ended, so that its commit certainly
  // fails; the other even runs hold it 1.4 times the busy timeout, and the odd ones let go at
  // random delays up to 1.6 times it, in time or not.
  std::uniform_int_distribution<std::int64_t> hold(0, kBusyTimeout.count() * 8 / 5);
  int failed = 0;
  int done = 0;
  for (int run = 0; run < runs && !::testing::Test::HasFailure(); ++run) {
    TempDir dir;
    kav::test::copy_databases(base.path(), dir.path());
    const bool to_the_end = run == 0;
    const milliseconds held(run % 2 == 0 ? kBusyTimeout * 7 / 5 : milliseconds(hold(random)));
    const std::string when = to_the_end ? "reader held until the pass ended"
                                        : "reader held " + std::to_string(held.count()) + " ms";
    int status = 0;
    std::string output;
    {
      SqlFile reader(dir.file("TAX.DBZ"));
      reader.run("BEGIN");
      reader.value("SELECT count(*) FROM TAXinfo");
      kav::test::ChildOptions options = kav::test::utf8_run(KAVUTIL_PATH, dir.path(), kPass);
      options.launch.environment.push_back("KAV_BUSY_TIMEOUT_MS=" +
                                           std::to_string(kBusyTimeout.count()));
      ChildProcess pass(options);
      const auto start = std::chrono::steady_clock::now();
      while (pass.running() && (to_the_end || std::chrono::steady_clock::now() - start < held))
        std::this_thread::sleep_for(milliseconds(20));
      reader.run("COMMIT");
      status = pass.wait();
      output = pass.output();
    }
    const std::string after = total(dir.file("TAX.DBZ"));
    if (status == 0) {
      ++done;
      EXPECT_NE(after, before) << when;
    } else {
      ++failed;
      EXPECT_EQ(status, 255) << when;
      EXPECT_NE(output.find("Database file is locked by another program"), std::string::npos)
          << when << "\n"
          << output;
      EXPECT_EQ(after, before) << when;
    }
    EXPECT_EQ(SqlFile(dir.file("TAX.DBZ")).integrity(), "ok") << when;
  }
  if (runs > 0) {
    EXPECT_GE(failed, 1) << "the run that holds the reader until the pass ends";
  }
  std::cout << "[ repeats  ] reader over the commit: " << runs << " runs, " << failed
            << " reported failed and wrote nothing, " << done << " reported done and written"
            << std::endl;
  RecordProperty("failed", failed);
  RecordProperty("done", done);
}

}  // namespace
