// The index rebuild of main-menu choice "2": what it does to both tables, driven in-process
// with redirected input, and its screen in a pseudo-terminal.
#include "kavutil/index_rebuild.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/error_report.h"
#include "kavutil/update_pass_screen.h"
#include "rates/rate_tables.h"
#include "store/schema.h"
#include "store/table_store.h"
#include "tests/harness/maintenance_fixtures.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"

namespace {

using kav::test::TempDir;
using kav::test::fixtures::indexes_in_file;

// The utility's state over the two files of a directory, with keys from a file and the
// output written to another.
class Utility {
 public:
  // Members are set up in the order they are declared, so the descriptors exist before console_,
  // and console_ and files_ before state_, which is built from them. Only the location layout can
  // be varied, for a table that lacks a column.
  explicit Utility(const TempDir& dir, kav::Layout location = kav::kLocationLayout)
      : in_(open_input(dir)),
        out_(open(dir.file("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)),
        console_(in_, out_),
        state_{.console = console_, .files = files_},
        dir_(dir) {
    files_.store().open_table(dir.file("KAV.DBZ"), "KAVinfo", kav::rates::kLocationTable, location);
    files_.store().open_table(dir.file("TAX.DBZ"), "TAXinfo", kav::rates::kTaxTable,
                              kav::kTaxLayout);
  }
  // Tests keep the Utility in an inner block, so that this closes the tables before they read the
  // database files again.
  ~Utility() {
    files_.close();
    close(in_);
    close(out_);
  }

  kav::kavutil::ProgramState& state() { return state_; }
  // The rebuild as the main menu runs it, ending like the program would.
  int run_rebuild() {
    // The body returns 0 when the rebuild comes back normally; a rebuild that fails makes
    // run_program return 255 instead. After a successful run the tables are still open, so the
    // caller can go on using the store.
    return kav::console::run_program(
        "kavutil", console_, [&] { files_.close(); },
        [&] {
          kav::kavutil::index_rebuild(state_);
          return 0;
        });
  }
  // The text is read back through the file's path, so whatever the console still holds has to be
  // flushed first. Each call returns everything written since construction, not just the latest
  // part.
  std::string output() {
    console_.flush();
    return kav::test::read_file(dir_.file("output"));
  }

 private:
  // Runs while in_ is being initialised, before dir_ is bound, and therefore works on its
  // parameter alone. The input holds keys in reserve so that the key wait at the end of the
  // rebuild finds one.
  static int open_input(const TempDir& dir) {
    kav::test::write_file(dir.file("input"), "xyz");
    return open(dir.file("input").c_str(), O_RDONLY);
  }

  int in_;
  int out_;
  kav::console::Console console_;
  kav::rates::RateFiles files_;
  kav::kavutil::ProgramState state_;
  // Only a reference is kept: the TempDir must be declared before the Utility and outlive it.
  const TempDir& dir_;
};

// Both files with the generator's five location indexes and the two tax indexes.
void make_generated_files(const TempDir& dir) {
  kav::test::fixtures::make_location_file(dir.file("KAV.DBZ"), kav::generator_index_set());
  kav::test::fixtures::make_tax_file(dir.file("TAX.DBZ"), true);
}

// The index maps are keyed by the lower-case name, while the name field keeps the spelling in the
// file. "ZIP" and "Zip" therefore meet under "zip", and the keys can be compared across the change
// of spelling.
TEST(IndexRebuild, ReplacesTheGeneratorsSpellingsWithTheSameKeys) {
  TempDir dir;
  make_generated_files(dir);
  const auto location_before = indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo");
  const auto tax_before = indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo");
  const auto rows_before = kav::test::fixtures::table_rows(dir.file("KAV.DBZ"), "KAVinfo");
  // The old spellings must really be there at the start; otherwise finding the new ones afterwards
  // would prove nothing.
  ASSERT_EQ(location_before.at("zip").name, "ZIP");
  ASSERT_EQ(location_before.at("state").name, "STATE");
  {
    Utility utility(dir);
    EXPECT_EQ(utility.run_rebuild(), 0) << utility.output();
    // The seven steps are the five location indexes followed by the two tax indexes. The match is
    // exact, so redirected output must hold plain lines without any cursor movement.
    EXPECT_EQ(utility.output(),
              "KAV Utility Program v1.1\nDropping Current Indicies\nRebuilding Indicies\n"
              "1 of 7\n2 of 7\n3 of 7\n4 of 7\n5 of 7\n6 of 7\n7 of 7\n"
              "Task Completed ... Press any key\n");
    // The tables stay open and answer through the new indexes.
    auto& store = utility.state().files.store();
    // The lookup ignores case, so callers that ask for either spelling still find the index; the
    // name handed back is the new one.
    store.set_current_index(kav::rates::kLocationTable, "zip");
    EXPECT_EQ(store.current_index_name(kav::rates::kLocationTable), "Zip");
    store.set_current_index(kav::rates::kLocationTable, "STATE");
    EXPECT_EQ(store.current_index_name(kav::rates::kLocationTable), "State");
  }
  const auto location_after = indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo");
  EXPECT_EQ(kav::test::fixtures::spelled_names(location_after),
            (std::vector<std::string>{"City", "County", "State", "StateCity", "Zip"}));
  EXPECT_EQ(kav::test::fixtures::spelled_names(indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo")),
            (std::vector<std::string>{"TaxNum", "ZipCode"}));
  // at() throws if an index has disappeared, so a lost index fails the test as surely as changed
  // keys do.
  for (const auto& [key, index] : location_before)
    EXPECT_EQ(location_after.at(key).keys, index.keys) << key;
  EXPECT_EQ(indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo").at("zipcode").keys,
            tax_before.at("zipcode").keys);
  EXPECT_EQ(kav::test::fixtures::table_rows(dir.file("KAV.DBZ"), "KAVinfo"), rows_before);
}

// Gives every index of the file the form files made before had: its columns under the collation.
void make_indexes_as_before(const std::string& path) {
  kav::test::SqlFile db(path, kav::test::SqlMode::ReadWrite);
  // Indexes that SQLite creates by itself for a constraint have no SQL text and cannot be dropped,
  // so they are left out.
  for (const auto& index : db.rows("SELECT name, tbl_name, sql FROM sqlite_schema WHERE type = "
                                   "'index' AND sql IS NOT NULL")) {
    std::string columns;
    // Builds the quoted column list: for columns A and B the first round gives "A" COLLATE
    // KAVTEXT, and the second appends a comma and "B" COLLATE KAVTEXT.
    for (const auto& column : kav::store::sort_key_columns(index[2]))
      columns += (columns.empty() ? "\"" : ", \"") + column + "\" COLLATE KAVTEXT";
    // An empty list would give a CREATE INDEX without columns. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    ASSERT_FALSE(columns.empty()) << index[2];
    // The drop has to come first, because the new index takes the same name and SQLite allows a
    // name only once.
    db.run("DROP INDEX \"" + index[0] + "\"");
    db.run("CREATE INDEX \"" + index[0] + "\" ON \"" + index[1] + "\" (" + columns + ")");
  }
}

TEST(IndexRebuild, PutsTheIndexesOfFilesMadeBeforeOnSortKeys) {
  TempDir dir;
  make_generated_files(dir);
  for (const char* file : {"KAV.DBZ", "TAX.DBZ"}) make_indexes_as_before(dir.file(file));
  // Taken after the indexes were put into the earlier form. index_set has to come out equal for
  // both forms, as it is compared again after the rebuild has changed their SQL.
  const auto location_before = kav::test::SqlFile(dir.file("KAV.DBZ")).index_set("KAVinfo");
  const auto tax_before = kav::test::SqlFile(dir.file("TAX.DBZ")).index_set("TAXinfo");
  {
    Utility utility(dir);
    EXPECT_EQ(utility.run_rebuild(), 0) << utility.output();
  }
  for (const char* file : {"KAV.DBZ", "TAX.DBZ"}) {
    kav::test::SqlFile db(dir.file(file));
    // The search text includes the opening parenthesis, so it checks that the first column of each
    // index is wrapped in kavkey; later columns are not looked at.
    for (const auto& sql : db.lines("SELECT sql FROM sqlite_schema WHERE type = 'index'"))
      EXPECT_NE(sql.find("(kavkey(\""), std::string::npos) << file << ": " << sql;
    // The integrity check also compares index entries with the table rows, which the SQL text
    // alone cannot show.
    EXPECT_EQ(db.integrity(), "ok");
  }
  EXPECT_EQ(kav::test::SqlFile(dir.file("KAV.DBZ")).index_set("KAVinfo"), location_before);
  EXPECT_EQ(kav::test::SqlFile(dir.file("TAX.DBZ")).index_set("TAXinfo"), tax_before);
}

// The second run starts from the rebuild's own spellings instead of the generator's, so it must
// cope with dropping and recreating the very same names.
TEST(IndexRebuild, TwiceInARowGivesTheSameSevenIndexes) {
  TempDir dir;
  make_generated_files(dir);
  std::map<std::string, kav::test::fixtures::IndexInFile> first;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    {
      Utility utility(dir);
      EXPECT_EQ(utility.run_rebuild(), 0) << utility.output();
    }
    auto both = indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo");
    // merge leaves a key behind if it is already present, so a size of 7 also shows that the two
    // tables share no index name.
    both.merge(indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo"));
    EXPECT_EQ(both.size(), 7u);
    // In run 1 the comparison below is trivially true; it only tests something in run 2.
    if (run == 1) first = both;
    EXPECT_EQ(both, first);
  }
}

// The mended rebuild: a set with indexes missing is made whole, never worse.
TEST(IndexRebuild, MakesAnIncompleteSetWhole) {
  struct Case {
    const char* what;
    std::vector<std::string_view> location_missing;
    bool tax_indexes;
  };
  const Case cases[] = {
      {"tax table without indexes", {}, false},
      {"location table missing one index", {"City"}, true},
      {"both tables incomplete", {"Zip", "County"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<kav::IndexSpec> location;
    // Starts from the rebuild's own set and leaves out the names listed in the case. The
    // comparison is exact, so they must be spelled as in that set: without "Zip" and "County"
    // three of the five remain.
    for (const auto& index : kav::rebuild_index_set())
      if (std::find(c.location_missing.begin(), c.location_missing.end(), index.name) ==
          c.location_missing.end())
        location.push_back(index);
    kav::test::fixtures::make_location_file(dir.file("KAV.DBZ"), location, 3000);
    kav::test::fixtures::make_tax_file(dir.file("TAX.DBZ"), c.tax_indexes);
    {
      Utility utility(dir);
      EXPECT_EQ(utility.run_rebuild(), 0) << utility.output();
    }
    EXPECT_EQ(kav::test::fixtures::spelled_names(indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo")),
              (std::vector<std::string>{"City", "County", "State", "StateCity", "Zip"}));
    EXPECT_EQ(kav::test::fixtures::spelled_names(indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo")),
              (std::vector<std::string>{"TaxNum", "ZipCode"}));
  }
}

// A create that fails ends the run with the error report and leaves the table's indexes as
// they were; the other table is not touched.
TEST(IndexRebuild, AMissingKeyColumnKeepsEveryIndex) {
  static constexpr kav::Column kWithoutCounty[] = {
      {"ZipCode", 10}, {"State", 2}, {"Area", 25}, {"City", 25}};
  // The last entry of the generator's set is left out because the table has no County column; the
  // four that remain can all be created on it.
  std::vector<kav::IndexSpec> location(kav::generator_index_set().begin(),
                                       kav::generator_index_set().end() - 1);
  TempDir dir;
  {
    kav::store::TableStore store;
    store.open_table(dir.file("KAV.DBZ"), "KAVinfo", 1, kav::Layout{kWithoutCounty});
    for (const auto& index : location) store.create_index(1, index.name, false, index.columns);
    store.close();
  }
  kav::test::fixtures::make_tax_file(dir.file("TAX.DBZ"), false, 10);
  const auto before = indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo");
  ASSERT_EQ(before.size(), 4u);
  {
    // The utility gets the same reduced layout as the file, so the missing column first matters
    // when the County index is created.
    Utility utility(dir, kav::Layout{kWithoutCounty});
    EXPECT_EQ(utility.run_rebuild(), 255);
    const std::string output = utility.output();
    // The step is printed before its index is created, so the last number shown is the one that
    // failed. The X's stand for an address that differs between builds.
    const std::string tail = "5 of 7\n\nInvalid column in module kavutil at address XXXX:XXXX\n";
    // Without this check a shorter output would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(output.size(), tail.size()) << output;
    const std::string end = output.substr(output.size() - tail.size());
    // The last 10 characters, nine of address and the newline, are cut off before comparing; the
    // address is then checked by its form only.
    EXPECT_EQ(end.substr(0, tail.size() - 10), tail.substr(0, tail.size() - 10)) << output;
    EXPECT_TRUE(kav::test::fixtures::ends_with_code_location(end.substr(0, end.size() - 1)))
        << output;
    EXPECT_EQ(end.back(), '\n');
  }
  EXPECT_EQ(indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo"), before);
  // The tax file was made without indexes, so any that the failed run had left there would show up
  // here.
  EXPECT_TRUE(indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo").empty());
}

// A rate change walks the new indexes after a rebuild and writes what it wrote before one.
TEST(IndexRebuild, RateChangeAfterwardsGivesTheSameResult) {
  // results[0] comes from the run without a rebuild and results[1] from the one with it, each on
  // freshly made files.
  std::vector<std::vector<std::string>> results;
  for (const bool rebuild : {false, true}) {
    TempDir dir;
    make_generated_files(dir);
    {
      Utility utility(dir);
      if (rebuild) {
        ASSERT_EQ(utility.run_rebuild(), 0);
      }
      const kav::rates::RateTarget target{kav::rates::TargetKind::CountyInState, "NY", "SUFFOLK",
                                          0};
      const kav::rates::RateChange change = kav::rates::split_change("+1.25");
      EXPECT_GT(kav::kavutil::update_pass_on_screen(utility.state(), target, change), 0);
    }
    results.push_back(kav::test::fixtures::table_rows(dir.file("TAX.DBZ"), "TAXinfo"));
  }
  EXPECT_EQ(results[0], results[1]);
  // Equal results could also mean that neither run wrote anything, so at least one row must hold a
  // raised rate, such as 5.0000 + 1.25 = 6.2500.
  EXPECT_NE(std::count_if(results[1].begin(), results[1].end(),
                          [](const std::string& row) { return row.find("|6.2500|") != row.npos; }),
            0);
}

// The screen in a terminal: every step's text covers the one before at row 7, the key wait
// takes one key that the main menu does not see.
TEST(IndexRebuildScreen, ShowsEachStepAndReturnsToAFreshMenu) {
  TempDir dir;
  make_generated_files(dir);
  kav::test::Screen screen({KAVUTIL_PATH, {}, dir.path(), {}});
  screen.wait_for_row(11, "Please enter your selection:");
  screen.type("2\r");
  // Row 7 read over and over while the steps run: it only ever holds one step's text.
  auto one_step_or_nothing = [](const std::string& row) {
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
    // text. A step such as "    3 of 7" is exactly 10 characters long, so remains of a longer text
    // would be noticed.
    const std::string text = row.substr(0, row.find_last_not_of(' ') + 1);
    return text.empty() || (text.size() == 10 && text.substr(0, 4) == "    " && text[4] >= '1' &&
                            text[4] <= '7' && text.substr(5) == " of 7");
  };
  std::set<std::string> seen;
  // Polls until the key prompt appears in row 15. The limit of 20000 looks, at least 500
  // microseconds apart, allows 10 seconds or more before giving up.
  for (int look = 0; look < 20000 && screen.row(15).empty(); ++look) {
    screen.update();
    const std::string row7 = screen.full_row(7);
    EXPECT_TRUE(one_step_or_nothing(row7)) << screen.screen_text();
    seen.insert(screen.row(7));
    usleep(500);
  }
  // Quick steps can pass between two looks, so only the last one, which stays on the screen, is
  // required.
  EXPECT_TRUE(seen.contains("    7 of 7"));
  screen.wait_for_row(15, "    Task Completed ... Press any key");
  const std::vector<std::string> expected = {"KAV Utility Program v1.1",
                                             "",
                                             "    Dropping Current Indicies",
                                             "",
                                             "    Rebuilding Indicies",
                                             "",
                                             "    7 of 7"};
  for (int row = 1; row <= 24; ++row) {
    const std::string want =
        row <= 7 ? expected[row - 1] : (row == 15 ? "    Task Completed ... Press any key" : "");
    EXPECT_EQ(screen.row(row), want) << "row " << row << "\n" << screen.screen_text();
  }
  // The prompt ends with a newline, so the cursor waits at the start of the row below it.
  EXPECT_EQ(screen.cursor(), std::make_pair(16, 1));

  // "1" is also a choice of the main menu. If the key wait left it unread, it would show up there
  // as the start of a reply.
  screen.type("1");
  screen.wait_for_row(4, "2.  Reindex the Databases");
  screen.wait_settled();
  EXPECT_EQ(screen.row(15), "") << screen.screen_text();
  EXPECT_EQ(screen.row(20), "If you have limited memory, read how to");
  EXPECT_EQ(screen.row(11), "Please enter your selection:");
  // The prompt with its two trailing blanks takes 30 columns, so column 31 means that the reply is
  // still empty.
  EXPECT_EQ(screen.cursor(), std::make_pair(11, 31)) << screen.screen_text();
  screen.type("q\r");
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(kav::test::fixtures::spelled_names(indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo")),
            (std::vector<std::string>{"City", "County", "State", "StateCity", "Zip"}));
}

TEST(IndexRebuildScreen, AFailingCreateEndsWithTheErrorReport) {
  TempDir dir;
  make_generated_files(dir);
  kav::test::Screen screen({KAVUTIL_PATH, {}, dir.path(), {}});
  screen.wait_for_row(11, "Please enter your selection:");
  // The tax table loses its rate column behind the utility's back; the column is renamed
  // together with the index on it, so TaxNum is still there to be deleted.
  {
    kav::test::SqlFile db(dir.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
    db.run("ALTER TABLE TAXinfo RENAME COLUMN TaxNum TO Rate");
  }
  // Read after the rename, so the comparison at the end is with the index on the renamed column.
  const auto before = indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo");
  const auto location_before = indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo");
  screen.type("2\r");
  screen.wait_for_text("Invalid column in module kavutil at address");
  screen.wait_for_text("Press any key to return to system");
  screen.type(" ");
  EXPECT_EQ(screen.wait_exit(), 255);
  EXPECT_EQ(indexes_in_file(dir.file("TAX.DBZ"), "TAXinfo"), before);
  // The whole rebuild is undone: the location table keeps the generator's spellings too.
  EXPECT_EQ(indexes_in_file(dir.file("KAV.DBZ"), "KAVinfo"), location_before);
  // Confirms that the starting set really had the generator's STATE and ZIP; otherwise the
  // equality above could not tell an undone rebuild from a finished one.
  EXPECT_EQ(kav::test::fixtures::spelled_names(location_before),
            (std::vector<std::string>{"City", "County", "STATE", "StateCity", "ZIP"}));
}

}  // namespace
