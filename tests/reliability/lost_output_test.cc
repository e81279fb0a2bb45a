// Output that cannot be written is a failure of the run. Every program, kavrate in every command
// and format, run with standard output on a full device (/dev/full, opened for writing by the
// child only) or in a pipe whose reader has gone, ends with status 255 and says so on standard
// error, where the same run with its output read ends as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/case_names.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

// One moment for every run, so that the day the schedules name (2040) stays ahead on any day.
std::vector<std::string> held() {
  return kav::test::held_clock("2027-03-10 12:00:00", {"TZ=UTC0"});
}

using kav::test::Launch;
using kav::test::RunResult;
using kav::test::TempDir;

constexpr int kLines = 200;
constexpr kav::test::milliseconds kTimeout{120000};

struct Case {
  std::string name;
  std::string program;
  std::string program_name;  // as its messages name it
  std::vector<std::string> args;
  std::string input;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

Case kavrate(std::string name, std::vector<std::string> args) {
  return {std::move(name), KAVRATE_PATH, "kavrate", std::move(args), ""};
}

std::vector<Case> cases() {
  const std::string zip = kav::test::zip_code_of(1);
  std::vector<Case> all;
  // Batch 1 and scheduled change 1 are in the folder before each run.
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"lookup", {"lookup", zip}},
      {"history", {"history"}},
      {"history_of_a_batch", {"history", "--batch", "1"}},
      {"history_of_a_zip_code", {"history", "--zip", zip}},
      {"preview", {"preview", "state", "TX", "+1"}},
      {"change", {"change", "--yes", "state", "TX", "+0.25"}},
      {"undo_dry_run", {"undo", "--dry-run", "1"}},
      {"undo", {"undo", "1"}},
      {"pending", {"pending"}},
      {"pending_all", {"pending", "--all"}},
      {"schedule", {"schedule", "--yes", "--effective", "2040-01-01", "state", "WY", "+1"}},
      {"cancel", {"cancel", "1"}},
      {"apply_due", {"apply-due"}},
      {"import_dry_run", {"import", "--dry-run", "rates.csv"}},
      {"import", {"import", "rates.csv"}},
  };
  // These say their summary on standard error alone, and as text (change and cancel as CSV too)
  // write nothing on standard output to lose.
  const std::set<std::pair<std::string, std::string>> notes_alone = {
      {"change", "text"},    {"change", "csv"},          {"cancel", "text"}, {"cancel", "csv"},
      {"apply_due", "text"}, {"import_dry_run", "text"}, {"import", "text"}};
  for (const std::string format : {"text", "csv", "json"}) {
    for (const auto& [name, args] : commands) {
      if (notes_alone.contains({name, format})) continue;
      std::vector<std::string> with_format = {"--format", format};
      with_format.insert(with_format.end(), args.begin(), args.end());
      all.push_back(kavrate(name + "_" + format, with_format));
    }
  }
  for (const std::string format : {"csv", "woocommerce", "magento", "json"})
    all.push_back(kavrate("export_" + format, {"export", "--format", format}));
  all.push_back(kavrate("export_to_a_file", {"--format", "json", "export", "--output", "out.csv"}));
  all.push_back(kavrate("kavrate_help", {"--help"}));
  all.push_back(kavrate("kavrate_version", {"--version"}));
  all.push_back({"kavgen", KAVGEN_PATH, "kavgen", {}, "YES\n"});
  all.push_back({"kavgen_help", KAVGEN_PATH, "kavgen", {"--help"}, ""});
  all.push_back({"kavutil", KAVUTIL_PATH, "kavutil", {}, "Q\n"});
  all.push_back({"kavutil_version", KAVUTIL_PATH, "kavutil", {"--version"}, ""});
  all.push_back({"repair", REPAIR_TOOL_PATH, "ISAMREPR.EXE", {"KAV.DBZ"}, ""});
  all.push_back({"repair_help", REPAIR_TOOL_PATH, "ISAMREPR.EXE", {"--help"}, ""});
  all.push_back({"pack", PACK_TOOL_PATH, "ISAMPACK.EXE", {"TAX.DBZ"}, ""});
  return all;
}

class LostOutput : public ::testing::TestWithParam<Case> {
 protected:
  // The source set, both databases, a batch, a scheduled change and a rate table to import.
  static void SetUpTestSuite() {
    base_ = std::make_unique<TempDir>();
    kav::test::write_zct_set(base_->path(), kLines);
    kav::test::write_location_database(base_->path(), kLines);
    kav::test::write_tax_database(base_->path(), kLines);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"change", "--yes", "state", "TX", "+0.5"},
          {"schedule", "--yes", "--effective", "2040-01-01", "state", "WY", "+0.25"},
          {"export", "--output", "rates.csv"}}) {
      const RunResult run =
          kav::test::run_redirected({KAVRATE_PATH, args, base_->path(), held()}, "");
      ASSERT_EQ(run.status, 0) << args[0] << ": " << run.err;
    }
  }
  static void TearDownTestSuite() { base_.reset(); }

  // A fresh copy of the folder for each run, so that every run finds what the first found.
  Launch in_fresh_folder() {
    folders_.push_back(std::make_unique<TempDir>());
    std::filesystem::copy(base_->path(), folders_.back()->path(),
                          std::filesystem::copy_options::recursive);
    const Case& c = GetParam();
    return {c.program, c.args, folders_.back()->path(), held()};
  }

  static inline std::unique_ptr<TempDir> base_;
  std::vector<std::unique_ptr<TempDir>> folders_;
};

TEST_P(LostOutput, EndsWithStatus255AndAMessage) {
  const Case& c = GetParam();
  const RunResult read = kav::test::run_redirected(in_fresh_folder(), c.input, kTimeout);
  ASSERT_NE(read.status, 255) << read.err;
  ASSERT_NE(read.out, "") << "nothing on standard output to lose";

  const std::string message = c.program_name + ": standard output could not be written: ";
  const RunResult full =
      kav::test::run_output_to(in_fresh_folder(), "/dev/full", c.input, kTimeout);
  EXPECT_EQ(full.status, 255) << full.err;
  EXPECT_NE(full.err.find(message + "No space left on device\n"), std::string::npos) << full.err;

  const RunResult closed = kav::test::run_output_to(in_fresh_folder(), "", c.input, kTimeout);
  EXPECT_EQ(closed.status, 255) << closed.err;
  EXPECT_NE(closed.err.find(message), std::string::npos) << closed.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, LostOutput, ::testing::ValuesIn(cases()),
                         kav::test::ByCaseName());

}  // namespace
