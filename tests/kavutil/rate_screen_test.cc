// The rate-change menu, its dialogs and the update pass as the operator sees them in an
// 80 x 25 terminal.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/fixed_text.h"
#include "common/records.h"
#include "store/table_store.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/screen.h"

namespace {

using kav::test::Launch;
using kav::test::Screen;
using kav::test::TempDir;

constexpr int kLocation = 1;
constexpr int kTax = 2;
constexpr std::string_view kTitle = "KAV Utility Program v1.1";
constexpr std::string_view kSelection = "Please enter your selection:  ";

// Three zip codes of state ZZ (Alpha: 10001, 10002 in county One; Beta: 10003 in county Two)
// and one of ZY; 10003 has no tax record unless the test gives it one.
void make_databases(const TempDir& dir, std::string_view rate_of_10003 = {}) {
  kav::store::TableStore store;
  store.open_table(dir.file("KAV.DBZ"), "KAVinfo", kLocation, kav::kLocationLayout);
  store.open_table(dir.file("TAX.DBZ"), "TAXinfo", kTax, kav::kTaxLayout);
  kav::test::sample::insert_all(
      store, kLocation,
      std::vector{kav::test::sample::location_from_line("10001|ZZ|1|Alpha|One"),
                  kav::test::sample::location_from_line("10002|ZZ|1|Alpha|One"),
                  kav::test::sample::location_from_line("10003|ZZ|1|Beta|Two"),
                  kav::test::sample::location_from_line("10004|ZY|1|Alpha|One")});
  std::vector<std::pair<std::string_view, std::string_view>> rates = {
      {"10001", "7.2500"}, {"10002", "6.0000"}, {"10004", "5.0000"}};
  if (!rate_of_10003.empty()) rates.emplace_back("10003", rate_of_10003);
  std::vector<kav::TaxRecord> taxes;
  for (const auto& [zip, rate] : rates) {
    auto tax = kav::blank_record<kav::TaxRecord>();
    kav::put_text(tax.zip_code, zip);
    kav::put_text(tax.tax_num, rate);
    taxes.push_back(tax);
  }
  kav::test::sample::insert_all(store, kTax, taxes);
  kav::test::sample::create_indexes(store, kLocation, kav::TableKind::Location);
  kav::test::sample::create_indexes(store, kTax, kav::TableKind::Tax);
  store.close();
}

// Zip code and rate of every tax record, read without the store.
std::map<std::string, std::string> tax_rates(const TempDir& dir) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(dir.file("TAX.DBZ").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT rtrim(ZipCode), rtrim(TaxNum) FROM TAXinfo", -1, &statement,
                     nullptr);
  std::map<std::string, std::string> rates;
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    rates[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
        reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rates;
}

using Rows = std::vector<std::pair<int, std::string>>;

void expect_rows(const Screen& screen, const Rows& rows, std::pair<int, int> cursor) {
  for (const auto& [row, text] : rows) {
    EXPECT_EQ(screen.row(row), text) << "row " << row << "\n" << screen.screen_text();
  }
  EXPECT_EQ(screen.cursor(), cursor) << screen.screen_text();
}

void reply(Screen& screen, std::string_view text) {
  screen.type(text);
  screen.press_enter();
}

class RateScreen : public testing::Test {
 protected:
  void start(std::string_view rate_of_10003 = {}) {
    make_databases(dir_, rate_of_10003);
    screen_ = std::make_unique<Screen>(Launch{KAVUTIL_PATH, {}, dir_.path(), {}});
    screen_->wait_for_row(11, kSelection);
    reply(*screen_, "1");
    screen_->wait_for_row(14, kSelection);
  }

  // From the rate-change menu back to the main menu and out.
  void quit() {
    reply(*screen_, "");
    screen_->wait_for_row(11, kSelection);
    reply(*screen_, "");
    EXPECT_EQ(screen_->wait_exit(), 0);
  }

  // The whole-state dialog for ZZ up to "Perform Update?  ", with +0.5.
  void up_to_perform_update() {
    reply(*screen_, "1");
    screen_->wait_for_row(3, "Which State do you wish to change:");
    reply(*screen_, "zz");
    screen_->wait_for_row(5, "Is this correct?");
    reply(*screen_, "y");
    screen_->wait_for_row(10, "    Change to:");
    reply(*screen_, "+0.5");
    screen_->wait_for_text("Correct?");
    reply(*screen_, "y");
    screen_->wait_for_row(12, "    Perform Update?");
  }

  TempDir dir_;
  std::unique_ptr<Screen> screen_;
};

TEST_F(RateScreen, MenuRowByRow) {
  start();
  expect_rows(*screen_,
              {{1, std::string(kTitle)},
               {2, ""},
               {3, "From this menu, you can change sales tax rates en masse."},
               {4, "Because of this, please be careful."},
               {5, ""},
               {6, "1.   Change rates for an entire state"},
               {7, "2.   Change rates for a city in a state"},
               {8, "3.   Change rates for a county in a state"},
               {9, "4.   Change rates for a county in a state"},
               {10, "     based on an existing tax level."},
               {11, ""},
               {12, "Q.   Quit"},
               {13, ""},
               {14, "Please enter your selection:"},
               {15, ""}},
              {14, 31});
  // Keys that are not a whole "1" to "4" draw the menu again; "q" goes back.
  for (std::string_view other : {"5", "11", "0"}) {
    reply(*screen_, other);
    screen_->wait_for_row(14, kSelection);
    expect_rows(*screen_, {{3, "From this menu, you can change sales tax rates en masse."}},
                {14, 31});
  }
  reply(*screen_, "q");
  screen_->wait_for_row(11, kSelection);
  EXPECT_EQ(screen_->row(3), "1.  Modify Tax Rates Globally");
  reply(*screen_, "");
  EXPECT_EQ(screen_->wait_exit(), 0);
}

struct DialogCase {
  std::string name;
  std::string key;
  std::vector<std::string> prompts;
  std::vector<std::string> replies;
  int correct_row;
};

void PrintTo(const DialogCase& c, std::ostream* os) {
  *os << c.name;
}

class Dialog : public RateScreen, public testing::WithParamInterface<DialogCase> {};

TEST_P(Dialog, PromptsConfirmationAndRateEntry) {
  const DialogCase& c = GetParam();
  start();
  reply(*screen_, c.key);
  // Asked twice: a declined "Is this correct?  " asks the whole target again on a clear screen.
  for (std::string_view confirmation : {"N", "YES"}) {
    screen_->wait_for_row(3, c.prompts[0]);
    expect_rows(*screen_, {{1, std::string(kTitle)}, {2, ""}, {4, ""}, {c.correct_row, ""}},
                {3, static_cast<int>(c.prompts[0].size()) + 1});
    for (std::size_t i = 0; i < c.prompts.size(); ++i) {
      const int row = 3 + static_cast<int>(i);
      screen_->wait_for_row(row, c.prompts[i]);
      EXPECT_EQ(screen_->cursor(), std::make_pair(row, static_cast<int>(c.prompts[i].size()) + 1));
      reply(*screen_, c.replies[i]);
    }
    screen_->wait_for_row(c.correct_row, "Is this correct?  ");
    expect_rows(*screen_, {{c.correct_row - 1, ""}}, {c.correct_row, 19});
    reply(*screen_, confirmation);
  }
  // The rate entry, declined once: hint and prompts are printed again in place.
  screen_->wait_for_row(10, "    Change to:");
  expect_rows(*screen_, {{20, "    use +n, -n or n for your answer."}}, {10, 17});
  reply(*screen_, "+0.5");
  screen_->wait_for_text("Correct?");
  expect_rows(*screen_, {{10, "    Change to:  +0.5" + std::string(9, ' ') + "Correct?"}},
              {10, 39});
  reply(*screen_, "no");
  screen_->wait_settled();
  // The declined reply is gone from the row before the change is asked again.
  expect_rows(*screen_, {{20, "    use +n, -n or n for your answer."}, {10, "    Change to:"}},
              {10, 17});
  reply(*screen_, "+0.5");
  screen_->wait_settled();
  EXPECT_EQ(screen_->cursor(), std::make_pair(10, 39)) << screen_->screen_text();
  reply(*screen_, "Y");
  screen_->wait_for_row(12, "    Perform Update?");
  EXPECT_EQ(screen_->cursor(), std::make_pair(12, 22)) << screen_->screen_text();
  const auto rates_before = tax_rates(dir_);
  reply(*screen_, "N");
  screen_->wait_for_row(14, kSelection);
  EXPECT_EQ(tax_rates(dir_), rates_before);
  quit();
}

const std::string kState = "Which State do you wish to change:  ";
const std::string kCountyState = "Which State do you wish to change  :  ";
const std::string kCounty = "Which County do you wish to change :  ";

INSTANTIATE_TEST_SUITE_P(
    Kinds, Dialog,
    testing::Values(DialogCase{"WholeState", "1", {kState}, {"zz"}, 5},
                    DialogCase{"CityInState",
                               "2",
                               {kState, "Which City do you wish to change :  "},
                               {"zz", "alpha"},
                               6},
                    DialogCase{"CountyInState", "3", {kCountyState, kCounty}, {"zz", "one"}, 6},
                    DialogCase{"CountyAtRate",
                               "4",
                               {kCountyState, kCounty, "Change what existing tax rate      :  "},
                               {"zz", "one", "7.25"},
                               7}),
    [](const testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

TEST_F(RateScreen, EmptyTargetReplyReturnsAtOnce) {
  start();
  // A reply of blanks at the second prompt ends the dialog without the third.
  reply(*screen_, "4");
  screen_->wait_for_row(3, kCountyState);
  reply(*screen_, "ZZ");
  screen_->wait_for_row(4, kCounty);
  reply(*screen_, "   ");
  screen_->wait_for_row(14, kSelection);
  EXPECT_EQ(screen_->row(3), "From this menu, you can change sales tax rates en masse.");
  quit();
}

class DeclinedUpdate : public RateScreen, public testing::WithParamInterface<std::string> {};

TEST_P(DeclinedUpdate, LeavesBothFilesUnchanged) {
  start();
  const std::string location_before = kav::test::read_file(dir_.file("KAV.DBZ"));
  const std::string tax_before = kav::test::read_file(dir_.file("TAX.DBZ"));
  up_to_perform_update();
  reply(*screen_, GetParam());
  screen_->wait_for_row(14, kSelection);
  quit();
  EXPECT_EQ(kav::test::read_file(dir_.file("KAV.DBZ")), location_before);
  EXPECT_EQ(kav::test::read_file(dir_.file("TAX.DBZ")), tax_before);
}

INSTANTIATE_TEST_SUITE_P(Replies, DeclinedUpdate, testing::Values("N", "NO", ""));

TEST_F(RateScreen, PerformedUpdateWritesTheState) {
  start();
  up_to_perform_update();
  reply(*screen_, "yes");
  screen_->wait_for_row(14, kSelection);
  quit();
  const std::map<std::string, std::string> expected = {
      {"10001", "7.7500"}, {"10002", "6.5000"}, {"10003", "0.5000"}, {"10004", "5.0000"}};
  EXPECT_EQ(tax_rates(dir_), expected);
}

// A rate the pass cannot read stops it at the third record: the count of the first three
// stays on screen at row 15 above the error report, and the two rates written are kept.
TEST_F(RateScreen, CountStaysAboveTheErrorReport) {
  start("1E39");
  up_to_perform_update();
  reply(*screen_, "y");
  screen_->wait_for_text("Press any key to return to system");
  EXPECT_EQ(screen_->row(15), "    Updated:   3") << screen_->screen_text();
  EXPECT_EQ(screen_->row(17).rfind("Overflow in module kavutil at address ", 0), 0u)
      << screen_->screen_text();
  screen_->type("x");
  EXPECT_EQ(screen_->wait_exit(), 255);
  const std::map<std::string, std::string> expected = {
      {"10001", "7.7500"}, {"10002", "6.5000"}, {"10003", "1E39"}, {"10004", "5.0000"}};
  EXPECT_EQ(tax_rates(dir_), expected);
}

// After a declined "Correct? " the screen shows only the reply being confirmed: "70.5", N, "7"
// shows "Change to:  7", and 7 is what the pass writes.
TEST_F(RateScreen, DeclinedChangeShowsOnlyTheNewReply) {
  start();
  reply(*screen_, "1");
  screen_->wait_for_row(3, "Which State do you wish to change:");
  reply(*screen_, "zz");
  screen_->wait_for_row(5, "Is this correct?");
  reply(*screen_, "y");
  screen_->wait_for_row(10, "    Change to:");
  reply(*screen_, "70.5");
  screen_->wait_for_text("Correct?");
  reply(*screen_, "N");
  screen_->wait_for_row(10, "    Change to:");
  reply(*screen_, "7");
  screen_->wait_for_text("Correct?");
  screen_->wait_settled();
  expect_rows(*screen_, {{10, "    Change to:  7" + std::string(12, ' ') + "Correct?"}}, {10, 39});
  reply(*screen_, "y");
  screen_->wait_for_row(12, "    Perform Update?");
  reply(*screen_, "y");
  screen_->wait_for_row(14, kSelection);
  quit();
  const std::map<std::string, std::string> expected = {
      {"10001", "7.0000"}, {"10002", "7.0000"}, {"10003", "7.0000"}, {"10004", "5.0000"}};
  EXPECT_EQ(tax_rates(dir_), expected);
}

// "Redo from start" at each question of the rate entry: once the reply is accepted the rows the
// repeated question took are empty again and the question stands in its place with the accepted
// reply, so "Correct? " and "Perform Update?  " are printed on clean rows.
struct RedoCase {
  std::string name;
  std::vector<std::string> replies;  // to Change to and Correct?, in order
  Rows rows;                         // once the last reply is in
};

class RedoInRateEntry : public RateScreen, public testing::WithParamInterface<RedoCase> {};

TEST_P(RedoInRateEntry, RowsRowByRow) {
  const RedoCase& c = GetParam();
  start();
  reply(*screen_, "1");
  screen_->wait_for_row(3, "Which State do you wish to change:");
  reply(*screen_, "zz");
  screen_->wait_for_row(5, "Is this correct?");
  reply(*screen_, "y");
  screen_->wait_for_row(10, "    Change to:");
  for (const std::string& text : c.replies) {
    screen_->wait_settled();
    reply(*screen_, text);
  }
  screen_->wait_settled();
  for (const auto& [row, text] : c.rows)
    EXPECT_EQ(screen_->row(row), text) << "row " << row << "\n" << screen_->screen_text();
}

const std::string kCorrect = std::string(9, ' ') + "Correct?";

INSTANTIATE_TEST_SUITE_P(
    Questions, RedoInRateEntry,
    testing::Values(
        RedoCase{"ChangeTo",
                 {"8,25", "8.25"},
                 {{10, "    Change to:  8.25" + kCorrect}, {11, ""}, {12, ""}, {13, ""}}},
        RedoCase{"ChangeToThenPerform",
                 {"8,25", "8.25", "y"},
                 {{10, "    Change to:  8.25" + kCorrect + " y"},
                  {12, "    Perform Update?"},
                  {13, ""},
                  {14, ""}}},
        RedoCase{"Correct",
                 {"8.25", "y,n", "y"},
                 {{10, "    Change to:  8.25" + kCorrect + " y"},
                  {11, ""},
                  {12, "    Perform Update?"},
                  {13, ""},
                  {14, ""}}}),
    [](const testing::TestParamInfo<RedoCase>& info) { return info.param.name; });

}  // namespace
