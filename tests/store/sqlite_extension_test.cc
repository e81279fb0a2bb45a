// The collation extension in the sqlite3 shell, on files made the way the demo makes them:
// with it loaded the shell counts, checks and writes the indexed tables; without it SQLite
// refuses whatever needs an index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::run_redirected;
using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;

constexpr int kLines = 600;

class SqliteExtension : public testing::Test {
 protected:
  void SetUp() override {
    kav::test::write_zct_set(dir_.path(), kLines);
    kav::test::demofiles::make_demo_databases(
        dir_.path(), {{kav::test::kBigState, "6.25"}, {kav::test::kSmallState, "4"}});
  }

  // The shell on one file with the statements as its arguments, the extension loaded or not.
  RunResult shell(const std::string& file, const std::vector<std::string>& statements,
                  bool with_extension) {
    std::vector<std::string> args;
    if (with_extension) args = {"-cmd", std::string(".load ") + KAVTEXT_EXTENSION_PATH};
    args.push_back(file);
    args.insert(args.end(), statements.begin(), statements.end());
    return run_redirected({SQLITE3_PATH, args, dir_.path(), {}}, "");
  }

  // The number of rows, read by the test's own connection.
  std::string count_of(const std::string& file, const std::string& table) {
    SqlFile sql(dir_.file(file));
    return sql.rows("SELECT count(*) FROM \"" + table + "\"").at(0).at(0);
  }

  TempDir dir_;
};

struct DemoFile {
  const char* file;
  const char* table;
};
constexpr DemoFile kDemoFiles[] = {{"KAV.DBZ", "KAVinfo"}, {"TAX.DBZ", "TAXinfo"}};

TEST_F(SqliteExtension, CountsAndChecksBothFiles) {
  for (const DemoFile& demo : kDemoFiles) {
    SCOPED_TRACE(demo.file);
    const std::string expected = count_of(demo.file, demo.table);
    EXPECT_NE(expected, "0");
    const RunResult run =
        shell(demo.file,
              {std::string("SELECT count(*) FROM ") + demo.table, "PRAGMA integrity_check"}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected + "\nok\n") << run.err;
    EXPECT_EQ(run.err, "");
  }
  // kavgen loads every line, and the whole-state changes gave every zip code of the two states
  // a tax record.
  EXPECT_EQ(count_of("KAV.DBZ", "KAVinfo"), std::to_string(kLines));
  SqlFile locations(dir_.file("KAV.DBZ"));
  EXPECT_EQ(count_of("TAX.DBZ", "TAXinfo"),
            locations
                .rows("SELECT count(DISTINCT ZipCode) FROM KAVinfo WHERE State IN (?1, ?2)",
                      {kav::test::kBigState, kav::test::kSmallState})
                .at(0)
                .at(0));
}

TEST_F(SqliteExtension, WithoutItStatementsNeedingAnIndexAreRefused) {
  for (const DemoFile& demo : kDemoFiles) {
    for (const std::string& statement :
         {std::string("PRAGMA integrity_check"),
          std::string("UPDATE ") + demo.table + " SET ZipCode = ZipCode"}) {
      SCOPED_TRACE(std::string(demo.file) + ": " + statement);
      const RunResult run = shell(demo.file, {statement}, false);
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.err.find("unknown function: kavkey()"), std::string::npos) << run.err;
    }
  }
}

TEST_F(SqliteExtension, WritesThroughTheShellKeepTheIndexesInOrder) {
  // A write to an indexed column in mixed case and with trailing blanks; the index seeks of the
  // text order still find it, and the check still says ok.
  const std::string zip = [&] {
    SqlFile sql(dir_.file("TAX.DBZ"));
    return sql.rows("SELECT ZipCode FROM TAXinfo ORDER BY rowid LIMIT 1").at(0).at(0);
  }();
  const RunResult write =
      shell("TAX.DBZ",
            {"UPDATE TAXinfo SET TaxNum = '9.5000  ' WHERE ZipCode = '" + zip + "'",
             "SELECT count(*) FROM TAXinfo WHERE TaxNum = '9.5000' COLLATE KAVTEXT",
             "SELECT count(*) FROM TAXinfo INDEXED BY \"TAXinfo.TaxNum\" WHERE kavkey(TaxNum) = "
             "kavkey('9.5000')",
             "SELECT count(*) FROM TAXinfo INDEXED BY \"TAXinfo.ZipCode\" WHERE kavkey(ZipCode) = "
             "kavkey('" +
                 zip + "')",
             "PRAGMA integrity_check"},
            true);
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "1\n1\n1\nok\n") << write.err;

  SqlFile sql(dir_.file("TAX.DBZ"));
  EXPECT_EQ(sql.integrity(), "ok");
  EXPECT_EQ(sql.rows("SELECT TaxNum FROM TAXinfo WHERE ZipCode = ?1", {zip}),
            (kav::test::SqlRows{{"9.5000  "}}));
}

}  // namespace
