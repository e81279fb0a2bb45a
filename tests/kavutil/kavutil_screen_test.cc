// kavutil's start-up and main menu as the operator sees them in an 80 x 25 terminal.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/records.h"
#include "store/table_store.h"
#include "tests/harness/screen.h"

namespace {

using kav::test::Launch;
using kav::test::Screen;
using kav::test::TempDir;

// The text ends in two blanks, 30 characters in all, so the cursor waits in column 31.
constexpr std::string_view kPrompt = "Please enter your selection:  ";

// The main menu, rows 1 to 25.
const std::vector<std::string> kMenuScreen = [] {
  // Rows not assigned below stay empty strings, and expect_menu then demands that they are blank
  // on screen. Indexes count from 0 and terminal rows from 1, so rows[10] is row 11, where the
  // prompt stands.
  std::vector<std::string> rows(25);
  rows[0] = "KAV Utility Program v1.1";
  rows[2] = "1.  Modify Tax Rates Globally";
  rows[3] = "2.  Reindex the Databases";
  rows[4] = "3.  Repair Damaged Databases (only run this if damaged).";
  rows[5] = "4.  Pack Databases";
  rows[7] = "Q.  Quit";
  rows[10] = "Please enter your selection:";
  rows[19] = "If you have limited memory, read how to";
  rows[20] = "run commands 3 and 4 from the command line.";
  return rows;
}();

// Empty tables, made by the store itself so that they are what the programs expect.
void make_location_file(const TempDir& dir) {
  kav::store::TableStore store;
  store.open_table(dir.file("KAV.DBZ"), "KAVinfo", 1, kav::kLocationLayout);
  store.close();
}

void make_tax_file(const TempDir& dir) {
  kav::store::TableStore store;
  store.open_table(dir.file("TAX.DBZ"), "TAXinfo", 1, kav::kTaxLayout);
  store.close();
}

Launch kavutil(const TempDir& dir, std::vector<std::string> environment = {}) {
  return {KAVUTIL_PATH, {}, dir.path(), std::move(environment)};
}

// kavutil started after a shell has printed a marker line, to see what it leaves on screen.
Launch kavutil_after_marker(const TempDir& dir) {
  // The argument after the command string becomes $0 of the shell, so the program's path needs no
  // quoting inside the script. exec puts kavutil in the shell's place, so the exit status the test
  // sees is kavutil's own. The carriage return in the marker line brings the cursor back to column
  // 1.
  return {"/bin/sh", {"-c", "printf 'MARK\\r\\n'; exec \"$0\"", KAVUTIL_PATH}, dir.path(), {}};
}

// Call this once the screen has settled, since it compares at once and does not wait. The menu
// rows are kept without trailing blanks, so the prompt's two blanks are checked separately through
// full_row, and the cursor must stand right behind them: 30 characters, then column 31.
void expect_menu(const Screen& screen) {
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(screen.row(r), kMenuScreen[r - 1]) << "row " << r << "\n" << screen.screen_text();
  }
  EXPECT_EQ(screen.full_row(11).substr(0, kPrompt.size()), kPrompt);
  EXPECT_EQ(screen.cursor(), std::make_pair(11, 31)) << screen.screen_text();
}

// Types a reply at the main menu, waits for its echo, then ends it with Enter.
void answer(Screen& screen, const std::string& reply) {
  // Enter is held back until the echo is seen, because the program may clear or redraw the row as
  // soon as the line is complete. With an empty reply the expected row is the bare prompt, which
  // is already there.
  screen.type(reply);
  screen.wait_for_row(11, std::string(kPrompt) + reply);
  screen.press_enter();
}

void expect_cleared(const Screen& screen) {
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.row(r), "") << screen.screen_text();
}

// Supplies a folder in which start-up gets as far as the main menu. Both tables are needed, since
// kavutil ends with a message when either file is missing, as the MissingFile cases show.
// GoogleTest builds a new fixture for each test, so no test sees files changed by another.
class KavutilScreen : public testing::Test {
 protected:
  void SetUp() override {
    make_location_file(dir_);
    make_tax_file(dir_);
  }
  TempDir dir_;
};

TEST_F(KavutilScreen, MainMenuRowByRow) {
  Screen screen(kavutil(dir_));
  screen.wait_for_row(11, kPrompt);
  // The prompt row alone does not prove that the rows around it have been drawn, so the full
  // comparison waits until output has stopped.
  screen.wait_settled();
  expect_menu(screen);
}

class QuitReply : public KavutilScreen, public testing::WithParamInterface<std::string> {};

// The screen is compared after the exit, so what is checked is the state the operator's shell gets
// back: all 25 rows blank and the cursor in the top left corner.
TEST_P(QuitReply, EndsWithAClearedScreen) {
  Screen screen(kavutil(dir_));
  screen.wait_for_row(11, kPrompt);
  answer(screen, GetParam());
  EXPECT_EQ(screen.wait_exit(), 0);
  expect_cleared(screen);
  EXPECT_EQ(screen.cursor(), std::make_pair(1, 1));
}

// An empty or blank reply quits, and so does one with a q of either case anywhere in it. "1Q" and
// "quit 2" show that the q wins over a digit that would otherwise start an operation.
INSTANTIATE_TEST_SUITE_P(Replies, QuitReply,
                         testing::Values("", "   ", "q", "QUIT", "1Q", "EQ", " q ", "quit 2"));

class NoChoiceReply : public KavutilScreen, public testing::WithParamInterface<std::string> {};

TEST_P(NoChoiceReply, RedrawsTheMenu) {
  Screen screen(kavutil(dir_));
  screen.wait_for_row(11, kPrompt);
  answer(screen, GetParam());
  // The echo goes when the menu is drawn afresh.
  screen.wait_for_row(11, kPrompt);
  // The menu must come back whole, not just its prompt. The "q" further down then shows that the
  // redrawn menu still takes replies and ends with status 0.
  screen.wait_settled();
  expect_menu(screen);
  answer(screen, "q");
  EXPECT_EQ(screen.wait_exit(), 0);
}

// None of these is exactly one of the digits 1 to 4, and none holds a q. "02" and "2." are not
// read as the number 2, and the blank inside "1 2" is not dropped, whereas blanks around a digit
// are ignored, as the Choice cases show.
INSTANTIATE_TEST_SUITE_P(Replies, NoChoiceReply,
                         testing::Values("02", "2.", "12", "5", "X", "1 2", "0"));

struct ChoiceCase {
  const char* name;
  std::string reply;
  const char* shown;  // a text of the operation's screen
  std::string leave;  // what the operator types to return to the main menu
};

class Choice : public KavutilScreen, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(Choice, StartsItsOperationAndComesBack) {
  const ChoiceCase& c = GetParam();
  Screen screen(kavutil(dir_));
  screen.wait_for_row(11, kPrompt);
  answer(screen, c.reply);
  screen.wait_for_text(c.shown);
  EXPECT_EQ(screen.row(1), "KAV Utility Program v1.1");
  screen.type(c.leave);
  // Row 20 carries a line of the main menu, while the prompt's words also occur on the rate-change
  // menu. Waiting for this row first ties the prompt check below to the main menu.
  screen.wait_for_row(20, kMenuScreen[19]);
  screen.wait_for_row(11, kPrompt);
  screen.wait_settled();
  expect_menu(screen);
}

// The keys to leave differ by operation: the rate-change menu reads a line, so an empty reply or
// "q" needs Enter, while the index rebuild waits for a single key and "x" goes without one. The
// two rate-change cases look for different lines of the same menu.
INSTANTIATE_TEST_SUITE_P(
    Replies, Choice,
    testing::Values(
        ChoiceCase{"RateChange", "1", "From this menu, you can change sales tax rates", "\r"},
        ChoiceCase{"RateChangeWithBlanks", " 1  ", "Because of this, please be careful.", "q\r"},
        ChoiceCase{"IndexRebuild", " 2 ", "Task Completed ... Press any key", "x"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

struct MissingCase {
  const char* name;
  bool location_present;
  bool tax_present;
  const char* message;
};

class MissingFile : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingFile, IsNamedAndNothingElseHappens) {
  const MissingCase& c = GetParam();
  TempDir dir;
  if (c.location_present) make_location_file(dir);
  if (c.tax_present) make_tax_file(dir);
  // A value-initialised directory_iterator is the end iterator, so the distance is the number of
  // entries in the folder. It is taken before the launch and compared after the exit to catch a
  // file created on the way.
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  Screen screen(kavutil_after_marker(dir));
  EXPECT_EQ(screen.wait_exit(), 0);
  // Nothing cleared: the marker stays, the message follows it.
  EXPECT_EQ(screen.row(1), "MARK") << screen.screen_text();
  EXPECT_EQ(screen.row(2), c.message) << screen.screen_text();
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(screen.row(r), "") << screen.screen_text();
  // The cursor at the start of row 3 shows that the message ended its line, so a shell prompt
  // would not run into it.
  EXPECT_EQ(screen.cursor(), std::make_pair(3, 1));
  // Nothing opened, so nothing created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
}

// With both files missing, the location file alone is named: it is checked first, and the run ends
// at the first file not found.
INSTANTIATE_TEST_SUITE_P(
    StartUp, MissingFile,
    testing::Values(MissingCase{"LocationFile", false, true, "KAV.DBZ can not be located."},
                    MissingCase{"BothFiles", false, false, "KAV.DBZ can not be located."},
                    MissingCase{"TaxFile", true, false, "TAX.DBZ can not be located."}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST(MissingFileKinds, ADirectoryOrAWrongCaseNameIsNotTheFile) {
  TempDir dir;
  make_tax_file(dir);
  // The name exists here, so a check for mere existence would pass. The program must also see that
  // it is not a file.
  std::filesystem::create_directory(dir.file("KAV.DBZ"));
  Screen screen(kavutil(dir));
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(screen.row(1), "KAV.DBZ can not be located.");

  TempDir lower;
  make_location_file(lower);
  make_tax_file(lower);
  // The content stays a valid location table and nothing but the case of the name changes, so the
  // message can come from the name alone.
  std::filesystem::rename(lower.file("KAV.DBZ"), lower.file("kav.dbz"));
  Screen lower_screen(kavutil(lower));
  EXPECT_EQ(lower_screen.wait_exit(), 0);
  EXPECT_EQ(lower_screen.row(1), "KAV.DBZ can not be located.");
}

// Rows of the schema of a database file of a type ("table", "index") that name the table.
int schema_count(const std::string& file, const char* type, const char* table) {
  sqlite3* db = nullptr;
  // Read-only mode keeps the check from creating the file when it is absent, which would hide the
  // failure.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // In the schema table tbl_name holds the table's name for an index as well as for the table
  // itself, so one query serves both types.
  EXPECT_EQ(sqlite3_prepare_v2(db,
                               "SELECT count(*) FROM sqlite_schema WHERE type = ? AND "
                               "tbl_name = ? COLLATE NOCASE",
                               -1, &statement, nullptr),
            SQLITE_OK);
  // SQLITE_STATIC tells SQLite not to copy the text, so the pointers must stay valid until the
  // statement is finished. They are the caller's arguments and outlive it.
  sqlite3_bind_text(statement, 1, type, -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, 2, table, -1, SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const int count = sqlite3_column_int(statement, 0);
  // The statement has to be finalized first, because sqlite3_close refuses to close a connection
  // that still has one open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

TEST(TaxFileWithoutTable, StartsNormallyWithAnEmptyTable) {
  TempDir dir;
  make_location_file(dir);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("TAX.DBZ").c_str(), &db), SQLITE_OK);
    // SQLite writes nothing to a new file until something is stored, so an unrelated table is
    // created to get a real database that lacks TAXinfo.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Other (x CHAR(5))", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(schema_count(dir.file("TAX.DBZ"), "table", "TAXinfo"), 0);
  Screen screen(kavutil(dir));
  screen.wait_for_row(11, kPrompt);
  screen.wait_settled();
  expect_menu(screen);
  answer(screen, "q");
  EXPECT_EQ(screen.wait_exit(), 0);
  // By the end of the run the missing table has been created, but no index for it. The schema is
  // read after the exit, when kavutil no longer has the file open.
  EXPECT_EQ(schema_count(dir.file("TAX.DBZ"), "table", "TAXinfo"), 1);
  EXPECT_EQ(schema_count(dir.file("TAX.DBZ"), "index", "TAXinfo"), 0);
}

TEST_F(KavutilScreen, TypedUtf8IsEchoedAsTyped) {
  Screen screen(kavutil(dir_, {"LANG=C.UTF-8"}));
  screen.wait_for_row(11, kPrompt);
  // The check is the wait for the echo inside answer: three characters, five bytes in UTF-8, must
  // appear as typed. The reply is no menu choice, so the prompt comes back for the "q".
  answer(screen, "\u00f1o\u00c9");
  screen.wait_for_row(11, kPrompt);
  answer(screen, "q");
  EXPECT_EQ(screen.wait_exit(), 0);
}

// Two groups of four upper-case hexadecimal digits joined by ":".
bool is_code_location(std::string_view text) {
  // The length is tested first, so text[4] is within range. "01AF:00C3" passes; "1AF:00C3" with
  // its eight characters and "01af:00c3" in lower case do not.
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && std::string_view("0123456789ABCDEF").find(text[i]) == std::string_view::npos)
      return false;
  }
  return true;
}

TEST(ErrorReport, DamagedLocationFileEndsTheRun) {
  TempDir dir;
  make_tax_file(dir);
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(850);
  std::string garbage(8192, '\0');
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  kav::test::write_file(dir.file("KAV.DBZ"), garbage);

  Screen screen(kavutil(dir));
  screen.wait_for_text("Press any key to return to system");
  screen.wait_settled();
  const std::string report = "Database needs repair in module kavutil at address ";
  EXPECT_EQ(screen.row(1), "") << screen.screen_text();
  // This must be an ASSERT: on a row shorter than the report text, the substr below would throw.
  // The address itself moves with the program, so its form is checked and not its value.
  ASSERT_TRUE(screen.row(2).starts_with(report)) << screen.screen_text();
  EXPECT_TRUE(is_code_location(screen.row(2).substr(report.size()))) << screen.screen_text();
  EXPECT_EQ(screen.row(3), "") << screen.screen_text();
  EXPECT_EQ(screen.row(4), "Press any key to return to system") << screen.screen_text();
  screen.type("x");
  EXPECT_EQ(screen.wait_exit(), 255);
  // The damaged file must be left byte for byte as it was, so that a later repair starts from the
  // same data.
  EXPECT_EQ(kav::test::read_file(dir.file("KAV.DBZ")), garbage);
}

struct SizeCase {
  int rows;
  int columns;
};

class TerminalSize : public KavutilScreen, public testing::WithParamInterface<SizeCase> {};

TEST_P(TerminalSize, BelowEightyByTwentyFourIsRefused) {
  const auto [rows, columns] = GetParam();
  Screen screen(kavutil(dir_), rows, columns);
  screen.wait_for_text("Press any key to return to system");
  screen.wait_settled();
  // The report's first row; on a narrow terminal the rest wraps.
  const std::string message = "Screen smaller than 80 columns by 24 rows in module kavutil";
  // The message has 59 characters and so fits on one row even in the 60-column case. What follows
  // it on the row is cut off before the comparison.
  EXPECT_EQ(screen.row(2).substr(0, message.size()), message) << screen.screen_text();
  screen.type("x");
  EXPECT_EQ(screen.wait_exit(), 255);
}

// The first two sizes miss the limit by one row and by one column, so each dimension is tested
// alone; the third falls short in both.
INSTANTIATE_TEST_SUITE_P(Small, TerminalSize,
                         testing::Values(SizeCase{23, 80}, SizeCase{24, 79}, SizeCase{20, 60}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.columns);
                         });

TEST_F(KavutilScreen, LargerTerminalShowsTheMenuTopLeft) {
  Screen screen(kavutil(dir_), 30, 100);
  screen.wait_for_row(11, kPrompt);
  screen.wait_settled();
  expect_menu(screen);
  // expect_menu covers rows 1 to 25. The extra rows must stay blank, so the menu is neither
  // centred nor stretched.
  for (int r = 26; r <= 30; ++r) EXPECT_EQ(screen.row(r), "");
}

struct RedirectedCase {
  const char* name;
  std::string input;
  int status;
  int menus;  // how often the menu was drawn
  std::vector<std::string> output_has;
  std::vector<std::string> output_lacks;
};

class Redirected : public KavutilScreen, public testing::WithParamInterface<RedirectedCase> {};

TEST_P(Redirected, ScriptedReplies) {
  const RedirectedCase& c = GetParam();
  const auto result = kav::test::run_redirected(kavutil(dir_), c.input);
  EXPECT_EQ(result.status, c.status) << result.out;
  int menus = 0;
  // Every drawing of the menu prints its title once, so counting the titles counts the menus.
  for (auto at = result.out.find(kMenuScreen[0]); at != std::string::npos;
       at = result.out.find(kMenuScreen[0], at + 1)) {
    ++menus;
  }
  EXPECT_EQ(menus, c.menus) << result.out;
  for (const std::string& text : c.output_has) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text << " not in:\n" << result.out;
  }
  for (const std::string& text : c.output_lacks) {
    EXPECT_EQ(result.out.find(text), std::string::npos) << text << " in:\n" << result.out;
  }
}

// In the second case "5" is no choice, so the menu is drawn a second time before the input runs
// out: two menus and status 255. With no input at all the first menu is already the last. "Press
// any key" must be absent from the second case's output, although its run ends in an error report.
INSTANTIATE_TEST_SUITE_P(
    Replies, Redirected,
    testing::Values(
        RedirectedCase{
            "Quit",
            "q\n",
            0,
            1,
            {"KAV Utility Program v1.1\n", "1.  Modify Tax Rates Globally\n",
             "run commands 3 and 4 from the command line.\n", "Please enter your selection:  "},
            {"in module", "Press any key"}},
        RedirectedCase{"InputEndsAtTheMenu",
                       "5\n",
                       255,
                       2,
                       {"\nInput past end of file in module kavutil at address "},
                       {"Press any key"}},
        RedirectedCase{
            "NoInputAtAll", "", 255, 1, {"Input past end of file in module kavutil"}, {}}),
    [](const testing::TestParamInfo<RedirectedCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
