// A TAX.DBZ in WAL mode stays in WAL mode through a rate pass, a pack and a repair, and a pass
// works while another program merely has the file open.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/child_process.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::SqlFile;
using kav::test::TempDir;

constexpr int kLines = 2'000;
constexpr const char kPass[] = "1\n1\nWY\nY\n+1\nY\nY\n\n\n";

std::string journal_mode(const std::string& path) {
  return SqlFile(path).value("PRAGMA journal_mode");
}

TEST(WalMode, TheFileStaysInWalModeThroughEveryProgram) {
  TempDir dir;
  kav::test::write_location_database(dir.path(), kLines);
  kav::test::write_tax_database(dir.path(), kLines);
  const std::string tax = dir.file("TAX.DBZ");
  ASSERT_EQ(SqlFile(tax, kav::test::SqlMode::ReadWrite).value("PRAGMA journal_mode = WAL"), "wal");
  // A zip code of the small state, which the pass changes.
  const std::string rate_in_pass =
      "SELECT TaxNum FROM TAXinfo WHERE ZipCode = '" + kav::test::zip_code_of(30) + "'";
  const std::string before = SqlFile(tax).value(rate_in_pass);
  {
    // Another program has the file open, with no transaction.
    SqlFile other(tax);
    // Every zip code has a tax record but every 20th.
    EXPECT_EQ(other.value("SELECT count(*) FROM TAXinfo"), std::to_string(kLines - kLines / 20));
    const auto outcome =
        kav::test::run_to_end(kav::test::utf8_run(KAVUTIL_PATH, dir.path(), kPass));
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(journal_mode(tax), "wal");
    EXPECT_NE(other.value(rate_in_pass), before);
  }
  for (const char* tool : {PACK_TOOL_PATH, REPAIR_TOOL_PATH}) {
    SCOPED_TRACE(tool);
    const auto result = kav::test::run_redirected({tool, {"TAX.DBZ"}, dir.path(), {}}, "");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(journal_mode(tax), "wal");
    EXPECT_EQ(SqlFile(tax).integrity(), "ok");
  }
}

}  // namespace
