// kavrate run as a program in a test's folder, for the tests that start it (KAVRATE_PATH).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace kav::test {

// A limit generous enough for a whole-state pass or a large import in the sanitizer build.
inline constexpr milliseconds kKavrateTimeout{120000};

// kavrate with the arguments in the folder, the input on standard input and the additions to its
// environment ("NAME=VALUE").
inline RunResult run_kavrate(const TempDir& dir, std::vector<std::string> args,
                             const std::string& input = "",
                             std::vector<std::string> environment = {}) {
  return run_redirected({KAVRATE_PATH, std::move(args), dir.path(), std::move(environment)}, input,
                        kKavrateTimeout);
}

// The sample's databases in the folder, every state with its rate of data/state-rates.csv, and
// then the kavrate runs with these arguments; fails the test (TestStopped) when a run fails.
// A clock held for the tests whose dated changes lie far ahead (2040, 2099): they stay ahead on
// any real day, and on the years-ahead clock CI runs the suite under.
inline std::vector<std::string> held_day() {
  return held_clock("2027-03-10 12:00:00", {"TZ=UTC0"});
}

inline void make_sample_rates(const TempDir& dir,
                              const std::vector<std::vector<std::string>>& runs) {
  copy_zct_set(SAMPLE_DATA_DIR, dir.path());
  demofiles::make_demo_databases(dir.path(), demofiles::read_state_rates(STATE_RATES_CSV),
                                 held_day());
  for (const auto& args : runs) {
    const RunResult run = run_kavrate(dir, args, "", held_day());
    if (run.status != 0) {
      ADD_FAILURE() << "kavrate ended with " << run.status << "\n" << run.err;
      throw TestStopped("sample rates not made");
    }
  }
}

}  // namespace kav::test
