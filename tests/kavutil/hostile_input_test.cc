// Hostile replies at every prompt of kavutil and at kavgen's confirmation, typed in a
// pseudo-terminal and fed as redirected input: overlong replies, control characters, escape
// sequences, invalid UTF-8, quotes and SQL-looking text. Nothing typed may reach the terminal
// as a control sequence by echo, and a reply that names nothing changes nothing in the files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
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

constexpr std::string_view kTitle = "KAV Utility Program v1.1";
constexpr std::string_view kMenuPrompt = "Please enter your selection:  ";
constexpr std::string_view kConfirmPrompt = "Type YES in capital letters to run this program. ";
const std::vector<std::string> kUtf8 = {"LANG=C.UTF-8"};

// Every hostile reply or key typed, for the reliability figures.
int inputs_tried = 0;

class InputCount : public testing::Environment {
 public:
  void TearDown() override {
    std::cout << "hostile inputs tried: " << inputs_tried << "\n";
    testing::Test::RecordProperty("hostile_inputs", inputs_tried);
  }
};
[[maybe_unused]] const auto* const kInputCount = testing::AddGlobalTestEnvironment(new InputCount);

// ---- The small database: a few zip codes, one county with a quote in its name.

struct Place {
  const char* zip;
  const char* state;
  const char* city;
  const char* county;
  const char* rate;
};

constexpr Place kPlaces[] = {
    {"90001", "CA", "LOS ANGELES", "LOS ANGELES", "7.2500"},
    {"90002", "CA", "LOS ANGELES", "LOS ANGELES", "7.2500"},
    {"94101", "CA", "SAN FRANCISCO", "SAN FRANCISCO", "8.5000"},
    {"20705", "MD", "BELTSVILLE", "Prince George's", "6.0000"},
    {"20706", "MD", "LANHAM", "Prince George's", "7.0000"},
    {"21201", "MD", "BALTIMORE", "BALTIMORE CITY", "6.0000"},
    {"10001", "NY", "NEW YORK", "NEW YORK", "8.8750"},
};

void make_databases(const TempDir& dir) {
  kav::store::TableStore store;
  store.open_table(dir.file("KAV.DBZ"), "KAVinfo", 1, kav::kLocationLayout);
  store.open_table(dir.file("TAX.DBZ"), "TAXinfo", 2, kav::kTaxLayout);
  std::vector<kav::LocationRecord> locations;
  std::vector<kav::TaxRecord> taxes;
  for (const Place& place : kPlaces) {
    auto location = kav::blank_record<kav::LocationRecord>();
    kav::put_text(location.zip_code, place.zip);
    kav::put_text(location.state, place.state);
    kav::put_text(location.city, place.city);
    kav::put_text(location.county, place.county);
    locations.push_back(location);
    auto tax = kav::blank_record<kav::TaxRecord>();
    kav::put_text(tax.zip_code, place.zip);
    kav::put_text(tax.tax_num, place.rate);
    kav::put_text(tax.notes, "kept as it is");
    taxes.push_back(tax);
  }
  kav::test::sample::insert_all(store, 1, locations);
  kav::test::sample::insert_all(store, 2, taxes);
  kav::test::sample::create_indexes(store, 1, kav::TableKind::Location);
  kav::test::sample::create_indexes(store, 2, kav::TableKind::Tax);
  store.close();
}

// Everything a file holds: its schema and every row of every table, read with SQLite itself.
std::string file_contents(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path);
  }
  std::string text;
  const auto dump = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* value = sqlite3_column_text(statement, i);
        text += value ? reinterpret_cast<const char*>(value) : "<null>";
        text += '|';
      }
      text += '\n';
    }
    sqlite3_finalize(statement);
  };
  dump("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  dump(path.ends_with("KAV.DBZ") ? "SELECT rowid, * FROM KAVinfo ORDER BY rowid"
                                 : "SELECT rowid, * FROM TAXinfo ORDER BY rowid");
  sqlite3_close(db);
  return text;
}

// The rates by zip code, trailing blanks dropped.
std::vector<std::string> rates(const TempDir& dir) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(dir.file("TAX.DBZ").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT ZipCode, TaxNum FROM TAXinfo ORDER BY ZipCode", -1, &statement,
                     nullptr);
  std::vector<std::string> result;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    result.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                     " " + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

// ---- The screen as cells, to compare what must not have changed.

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += code;
    i += 1 + extra;
  }
  return out;
}

std::vector<std::u32string> cells(const Screen& screen) {
  std::vector<std::u32string> rows;
  for (int r = 1; r <= screen.rows(); ++r) rows.push_back(decode(screen.full_row(r)));
  return rows;
}

// The screen as it must look after an echo: the cells before it, with the echoed text put in
// from (row, column) on, wrapping at column 80; and where the cursor must stand.
struct Echoed {
  std::vector<std::u32string> rows;
  std::pair<int, int> cursor;
};

Echoed with_echo(std::vector<std::u32string> rows, std::pair<int, int> at, std::u32string echo) {
  auto [row, column] = at;
  for (std::size_t i = 0; i < echo.size(); ++i) {
    if (column > 80) {
      column = 1;
      ++row;
    }
    rows[row - 1][column - 1] = echo[i];
    ++column;
  }
  // After the 80th column the cursor stays on it until the next character.
  if (column > 80) column = 80;
  return {rows, {row, column}};
}

void expect_screen(const Screen& screen, const Echoed& expected) {
  const auto actual = cells(screen);
  for (std::size_t r = 0; r < actual.size(); ++r) {
    EXPECT_TRUE(actual[r] == expected.rows[r]) << "row " << r + 1 << "\n" << screen.screen_text();
  }
  EXPECT_EQ(screen.cursor(), expected.cursor) << screen.screen_text();
}

// ---- What is typed, and what the echo must show.

struct Payload {
  const char* name;
  std::string typed;
  std::u32string echo;  // what the reply shows on the screen
  int bells;
};

std::string control_characters() {
  std::string typed;
  for (int c = 0; c < 32; ++c) {
    // Enter, Ctrl+C, Backspace and Escape have their own meaning in the line editor.
    if (c == '\r' || c == '\n' || c == 3 || c == 8 || c == 27) continue;
    typed += static_cast<char>(c);
    typed += static_cast<char>('A' + c % 16);
  }
  return typed;
}

std::u32string control_echo() {
  std::u32string echo;
  for (int c = 0; c < 32; ++c) {
    if (c == '\r' || c == '\n' || c == 3 || c == 8 || c == 27) continue;
    echo += static_cast<char32_t>('A' + c % 16);
  }
  return echo;
}

// No payload contains Y or Q, so that every prompt takes it as a plain "no".
const std::vector<Payload> kPayloads = {
    {"Overlong", std::string(300, 'W'), std::u32string(255, U'W'), 45},
    {"ControlCharacters", control_characters(), control_echo(), 0},
    {"EscapeSequences",
     "A\x1b[2JB\x1b[HC\x1b[1;1H\x1b[31mD\x1bOPE\x1b[[AF\x1b[6~G\x1b[?25lH\x1b[10;10rI",
     U"ABCDEFGHI", 0},
    // Escape and a printable byte in one read are Alt with a key: one key, the reply stays.
    {"AltKeyKeepsTheReply", "ABC\x1b]2;T\x07Z", U"ABC2;TZ", 0},
    {"BackspaceAtTheStart",
     "\x7f\x7f\x08"
     "AB\x7f"
     "C",
     U"AC", 0},
    {"InvalidUtf8",
     "A\xff\xfe"
     "B\xc3(C\xed\xa0\x80"
     "D\xf4\x90\x80\x80"
     "E\xc0\xaf",
     // Bytes that do not form UTF-8 are code page 850, each byte one character.
     U"A\u00A0\u25A0B\u251C(C\u00DD\u00E1\u00C7D\u00B6\u00C9\u00C7\u00C7E\u2514\u00BB", 0},
    {"C1ControlAsUtf8",
     "\xc2\x9b"
     "2J\xc2\x9d"
     "0;T\xc2\x9c",
     U"?2J?0;T?", 0},
    {"NotInCodePage850",
     "\xe2\x82\xac \xf0\x9f\x98\x80 Do\xc3\xb1"
     "a",
     U"? ? Doña", 0},
};

// Test parameters print as their names in failure messages.
void PrintTo(const Payload& payload, std::ostream* out) {
  *out << payload.name;
}

// ---- Where each prompt of kavutil stands and what comes after a plain "no".

struct Step {
  std::string reply;
  std::string wait_for;  // a text of the screen the reply leads to
};

struct PromptCase {
  const char* name;
  std::vector<Step> path;  // from the main menu to the prompt
  std::string prompt;
  std::pair<int, int> at;  // where the prompt starts
  std::function<void(Screen&)> after;
};

void PrintTo(const PromptCase& prompt, std::ostream* out) {
  *out << prompt.name;
}

void wait_for_cursor(Screen& screen, std::pair<int, int> where) {
  screen.wait_settled();
  EXPECT_EQ(screen.cursor(), where) << screen.screen_text();
}

const std::vector<Step> kToStateDialog = {{"1", "Because of this"}, {"1", "Which State"}};
const std::vector<Step> kToChangeTo = {{"1", "Because of this"},
                                       {"1", "Which State"},
                                       {"ZZ", "Is this correct?"},
                                       {"Y", "Change to:"}};

std::vector<Step> plus(std::vector<Step> path, const Step& step) {
  path.push_back(step);
  return path;
}

const std::vector<PromptCase> kPrompts = {
    {"MainMenu",
     {},
     std::string(kMenuPrompt),
     {11, 1},
     [](Screen& s) { s.wait_for_row(11, kMenuPrompt); }},
    {"RateChangeMenu",
     {{"1", "Because of this"}},
     std::string(kMenuPrompt),
     {14, 1},
     [](Screen& s) { s.wait_for_row(14, kMenuPrompt); }},
    {"State",
     kToStateDialog,
     "Which State do you wish to change:  ",
     {3, 1},
     [](Screen& s) { s.wait_for_text("Is this correct?  "); }},
    {"City",
     {{"1", "Because of this"}, {"2", "Which State"}, {"ZZ", "Which City"}},
     "Which City do you wish to change :  ",
     {4, 1},
     [](Screen& s) { s.wait_for_text("Is this correct?  "); }},
    {"County",
     {{"1", "Because of this"}, {"3", "Which State"}, {"ZZ", "Which County"}},
     "Which County do you wish to change :  ",
     {4, 1},
     [](Screen& s) { s.wait_for_text("Is this correct?  "); }},
    {"ExistingRate",
     {{"1", "Because of this"},
      {"4", "Which State"},
      {"ZZ", "Which County"},
      {"NOWHERE", "existing tax rate"}},
     "Change what existing tax rate      :  ",
     {5, 1},
     [](Screen& s) { s.wait_for_text("Is this correct?  "); }},
    {"IsThisCorrect",
     plus(kToStateDialog, {"ZZ", "Is this correct?"}),
     "Is this correct?  ",
     {5, 1},
     [](Screen& s) {
       // A "no" asks the whole target again on a cleared screen.
       s.wait_for_row(5, "");
       s.wait_for_row(3, "Which State do you wish to change:");
     }},
    {"ChangeTo",
     kToChangeTo,
     "Change to:  ",
     {10, 5},
     [](Screen& s) { s.wait_for_text("Correct? "); }},
    {"Correct",
     plus(kToChangeTo, {"+1", "Correct?"}),
     "Correct? ",
     {10, 30},
     [](Screen& s) {
       // A "no" prints the hint and asks the change again in place.
       wait_for_cursor(s, {10, 17});
     }},
    {"PerformUpdate",
     plus(plus(kToChangeTo, {"+1", "Correct?"}), {"Y", "Perform Update?"}),
     "Perform Update?  ",
     {12, 5},
     [](Screen& s) { s.wait_for_text("From this menu"); }},
};

Launch kavutil(const TempDir& dir, std::vector<std::string> environment = kUtf8) {
  return {KAVUTIL_PATH, {}, dir.path(), std::move(environment)};
}

void answer(Screen& screen, const Step& step) {
  screen.type(step.reply);
  screen.press_enter();
  screen.wait_for_text(step.wait_for);
}

class HostileReply : public testing::TestWithParam<std::tuple<PromptCase, Payload>> {
 protected:
  void SetUp() override { make_databases(dir_); }
  TempDir dir_;
};

TEST_P(HostileReply, EchoesOnlyPrintableTextAndChangesNothing) {
  const auto& [prompt, payload] = GetParam();
  const std::string tax_before = file_contents(dir_.file("TAX.DBZ"));
  const std::string kav_before = file_contents(dir_.file("KAV.DBZ"));
  {
    Screen screen(kavutil(dir_));
    screen.wait_for_row(11, kMenuPrompt);
    for (const Step& step : prompt.path) answer(screen, step);
    screen.wait_settled();
    const auto [row, column] = prompt.at;
    ASSERT_EQ(screen.full_row(row).substr(column - 1, prompt.prompt.size()), prompt.prompt)
        << screen.screen_text();
    const auto before = cells(screen);
    const int bells_before = screen.bells();

    screen.type(payload.typed);
    ++inputs_tried;
    screen.wait_settled();
    const int start = column + static_cast<int>(prompt.prompt.size());
    expect_screen(screen, with_echo(before, {row, start}, payload.echo));
    EXPECT_EQ(screen.bells() - bells_before, payload.bells);

    screen.press_enter();
    prompt.after(screen);
    EXPECT_EQ(screen.row(1), kTitle) << screen.screen_text();
  }
  EXPECT_EQ(file_contents(dir_.file("TAX.DBZ")), tax_before);
  EXPECT_EQ(file_contents(dir_.file("KAV.DBZ")), kav_before);
}

INSTANTIATE_TEST_SUITE_P(EveryPrompt, HostileReply,
                         testing::Combine(testing::ValuesIn(kPrompts),
                                          testing::ValuesIn(kPayloads)),
                         [](const testing::TestParamInfo<HostileReply::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// In a locale that is not UTF-8 the console speaks plain bytes. Bytes 0x80 to 0x9F are C1
// controls there (0x9B is CSI), and a UTF-8 terminal reads the echo of C2 9B as CSI too: the
// echo shows them as "?", the reply keeps them.
TEST(HostileReplyPlainBytes, C1BytesAreNotEchoedAsControls) {
  TempDir dir;
  make_databases(dir);
  Screen screen(kavutil(dir, {}));
  screen.wait_for_row(11, kMenuPrompt);
  screen.wait_settled();
  const auto before = cells(screen);
  screen.type(
      "\xc2\x9b"
      "2J"
      "\x9b"
      "1;1H"
      "\x84"
      "X");
  inputs_tried += 1;
  screen.wait_settled();
  // C2 is a code page 850 box character passed as it is. With no UTF-8 sequence after it the
  // terminal drops it or shows one replacement character, depending on how the bytes arrive.
  const Echoed expected = with_echo(before, {11, 31}, U"?2J?1;1H?X");
  auto actual = cells(screen);
  std::u32string& row = actual[10];
  const auto replaced = std::erase(row, U'\uFFFD');
  row.resize(80, U' ');
  for (std::size_t r = 0; r < actual.size(); ++r)
    EXPECT_TRUE(actual[r] == expected.rows[r]) << "row " << r + 1 << "\n" << screen.screen_text();
  EXPECT_LE(replaced, 1u);
  EXPECT_EQ(screen.cursor(), std::make_pair(11, 41 + static_cast<int>(replaced)))
      << screen.screen_text();
  screen.press_enter();
  screen.wait_for_row(11, kMenuPrompt);
  EXPECT_EQ(screen.row(1), kTitle) << screen.screen_text();
}

// ---- Key waits: an escape sequence or a multi-byte character is one key, and nothing of it
// is left over as a reply to the main menu.

struct KeyWait {
  const char* name;
  std::string choice;
  std::string shown;
};

struct KeyCase {
  const char* name;
  std::string typed;
};

void PrintTo(const KeyWait& wait, std::ostream* out) {
  *out << wait.name;
}
void PrintTo(const KeyCase& key, std::ostream* out) {
  *out << key.name;
}

class HostileKey : public testing::TestWithParam<std::tuple<KeyWait, KeyCase>> {
 protected:
  void SetUp() override { make_databases(dir_); }
  TempDir dir_;
};

TEST_P(HostileKey, IsOneKeyAndLeavesTheMenuIntact) {
  const auto& [wait, key] = GetParam();
  Screen screen(kavutil(dir_));
  screen.wait_for_row(11, kMenuPrompt);
  screen.wait_settled();
  const auto menu = cells(screen);
  answer(screen, {wait.choice, wait.shown});
  screen.wait_settled();
  screen.type(key.typed);
  ++inputs_tried;
  screen.wait_for_row(20, "If you have limited memory, read how to");
  screen.wait_settled();
  expect_screen(screen, {menu, {11, 31}});
  screen.type("q");
  screen.press_enter();
  EXPECT_EQ(screen.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    KeyWaits, HostileKey,
    testing::Combine(
        testing::Values(KeyWait{"IndexRebuild", "2", "Task Completed ... Press any key"},
                        KeyWait{"MissingRepairTool", "3", "repairs not possible."}),
        testing::Values(KeyCase{"ClearScreenSequence", "\x1b[2J"},
                        KeyCase{"FunctionKey", "\x1b[15~"}, KeyCase{"Ss3Key", "\x1bOP"},
                        KeyCase{"LinuxConsoleKey", "\x1b[[A"}, KeyCase{"ControlCharacter", "\x01"},
                        KeyCase{"Utf8Letter", "\xc3\xa9"}, KeyCase{"InvalidByte", "\xff"},
                        KeyCase{"C1AsUtf8", "\xc2\x9b"})),
    [](const testing::TestParamInfo<HostileKey::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---- SQL-looking names and quotes as targets: matched as plain text, never as SQL.

struct TargetCase {
  const char* name;
  std::string kind;  // the rate-change menu key
  std::vector<std::string> target;
};

const std::vector<TargetCase> kTargets = {
    {"StateOrTrue", "1", {"CA' OR '1'='1"}},
    {"StateDropTable", "1", {"CA\"; DROP TABLE TAXinfo; --"}},
    {"StateQuotedItem", "1", {"\"CA' OR 'A'='A\""}},
    {"StateComment", "1", {"' OR 1=1 --"}},
    {"StateLikePattern", "1", {"C%"}},
    {"StateWildcard", "1", {"_A"}},
    {"CityOrTrue", "2", {"CA", "LOS ANGELES' OR '1'='1"}},
    {"CityUnion", "2", {"CA", "X' UNION SELECT * FROM TAXinfo --"}},
    {"CountyDoubleQuote", "3", {"CA", "LOS ANGELES\" OR \"\"=\""}},
    {"CountyBracket", "3", {"MD", "[Prince George's]"}},
    {"CountyAtRateOrTrue", "4", {"CA", "LOS ANGELES' OR 1=1; --", "7.25"}},
};

void PrintTo(const TargetCase& target, std::ostream* out) {
  *out << target.name;
}

class HostileTarget : public testing::TestWithParam<TargetCase> {
 protected:
  void SetUp() override { make_databases(dir_); }
  TempDir dir_;
};

TEST_P(HostileTarget, MatchesNothingAndChangesNothing) {
  const TargetCase& c = GetParam();
  const std::string tax_before = file_contents(dir_.file("TAX.DBZ"));
  const std::string kav_before = file_contents(dir_.file("KAV.DBZ"));
  {
    Screen screen(kavutil(dir_));
    screen.wait_for_row(11, kMenuPrompt);
    answer(screen, {"1", "Because of this"});
    answer(screen, {c.kind, "Which State"});
    for (const std::string& reply : c.target) {
      screen.type(reply);
      ++inputs_tried;
      screen.press_enter();
    }
    screen.wait_for_text("Is this correct?  ");
    answer(screen, {"Y", "Change to:"});
    answer(screen, {"+1", "Correct?"});
    answer(screen, {"Y", "Perform Update?"});
    answer(screen, {"Y", "From this menu"});
    answer(screen, {"q", "Modify Tax Rates Globally"});
    screen.type("q");
    screen.press_enter();
    EXPECT_EQ(screen.wait_exit(), 0);
  }
  EXPECT_EQ(file_contents(dir_.file("TAX.DBZ")), tax_before);
  EXPECT_EQ(file_contents(dir_.file("KAV.DBZ")), kav_before);
}

INSTANTIATE_TEST_SUITE_P(Targets, HostileTarget, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<TargetCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Redirected input: the same replies as lines, at every prompt in one run.

std::string lines(const std::vector<std::string>& replies) {
  std::string text;
  for (const std::string& reply : replies) text += reply + "\n";
  return text;
}

// Every payload as a line, and a few more that only redirected input can carry whole.
std::vector<std::string> hostile_lines() {
  std::vector<std::string> result;
  for (const Payload& payload : kPayloads) result.push_back(payload.typed);
  result.push_back(std::string(1000, 'W'));
  result.push_back(
      "\x1b[2J\x1b[H\x1b]0;T\x07\x9b"
      "2J");
  return result;
}

TEST(HostileRedirectedInput, EveryPromptTakesEveryReplyAndTheTranscriptHasNoControls) {
  TempDir dir;
  make_databases(dir);
  const std::string tax_before = file_contents(dir.file("TAX.DBZ"));
  const auto hostile = hostile_lines();
  std::string input;
  int replies = 0;
  const auto add = [&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) input += line + "\n";
    replies += static_cast<int>(lines.size());
  };
  // Main menu and rate-change menu: each hostile line redraws the menu.
  add(hostile);
  add({"1"});
  add(hostile);
  // One dialog of every kind with a hostile line at every prompt: "Is this correct?" and
  // "Correct?" take one hostile "no" each before the yes, "Perform Update?" declines.
  for (const char kind : {'1', '2', '3', '4'}) {
    const int places = kind == '1' ? 0 : kind == '4' ? 2 : 1;
    for (const std::string& line : hostile) {
      add({std::string(1, kind), line});
      for (int i = 0; i < places; ++i) add({line});
      add({line, "ZZ"});
      for (int i = 0; i < places; ++i) add({"ZZ"});
      add({"Y", line, line, line, "Y", line});
    }
  }
  add({"q"});
  // Key waits take one character, without a line end: an escape, a control character.
  add({"2"});
  input += "\x1b";
  add({"3"});
  input += "\x01";
  replies += 2;
  add({"q"});

  const auto result = kav::test::run_redirected(kavutil(dir), input, std::chrono::seconds(120));
  inputs_tried += replies;
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Task Completed ... Press any key"), std::string::npos);
  EXPECT_NE(result.out.find("repairs not possible."), std::string::npos);
  for (unsigned char c : result.out) {
    if (c == '\n') continue;
    ASSERT_FALSE(c < 0x20 || c == 0x7f) << "control byte " << int{c} << " in\n" << result.out;
  }
  EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(file_contents(dir.file("TAX.DBZ")), tax_before);
}

TEST(HostileRedirectedInput, AQuoteInANameIsJustACharacter) {
  TempDir dir;
  make_databases(dir);
  const auto before = rates(dir);
  const auto result = kav::test::run_redirected(
      kavutil(dir), lines({"1", "3", " md ", "prince george's", "Y", "+0.5", "Y", "Y", "q", "q"}));
  inputs_tried += 10;
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  auto expected = before;
  for (std::string& rate : expected) {
    if (rate == "20705 6.0000") rate = "20705 6.5000";
    if (rate == "20706 7.0000") rate = "20706 7.5000";
  }
  EXPECT_EQ(rates(dir), expected);
}

// ---- kavgen's confirmation: a hostile reply declines and leaves KAV.DBZ as it was.

class HostileConfirmation : public testing::TestWithParam<Payload> {};

TEST_P(HostileConfirmation, DeclinesWithTheScreenIntact) {
  const Payload& payload = GetParam();
  TempDir dir;
  make_databases(dir);
  const std::string kav_before = kav::test::read_file(dir.file("KAV.DBZ"));
  const auto entries = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.path()), {});
  };
  const auto files_before = entries();
  {
    Screen screen({KAVGEN_PATH, {}, dir.path(), kUtf8});
    screen.wait_for_row(5, kConfirmPrompt);
    screen.wait_settled();
    const auto before = cells(screen);
    screen.type(payload.typed);
    ++inputs_tried;
    screen.wait_settled();
    expect_screen(
        screen, with_echo(before, {5, static_cast<int>(kConfirmPrompt.size()) + 1}, payload.echo));
    screen.press_enter();
    EXPECT_EQ(screen.wait_exit(), 0);
    EXPECT_EQ(screen.row(1), "KAV Database Generation Utility v1.0") << screen.screen_text();
    EXPECT_EQ(screen.cursor(), std::make_pair(23, 1)) << screen.screen_text();
  }
  EXPECT_EQ(kav::test::read_file(dir.file("KAV.DBZ")), kav_before);
  EXPECT_EQ(entries(), files_before);
}

INSTANTIATE_TEST_SUITE_P(Replies, HostileConfirmation, testing::ValuesIn(kPayloads),
                         [](const testing::TestParamInfo<Payload>& info) {
                           return std::string(info.param.name);
                         });

TEST(HostileConfirmationRedirected, EveryHostileLineDeclines) {
  for (std::string line : hostile_lines()) {
    // YES hidden among controls is still not the typed word YES.
    for (const std::string& reply : {line, "YES" + line, line + "YES"}) {
      TempDir dir;
      make_databases(dir);
      const std::string kav_before = kav::test::read_file(dir.file("KAV.DBZ"));
      const auto result =
          kav::test::run_redirected({KAVGEN_PATH, {}, dir.path(), kUtf8}, reply + "\n");
      ++inputs_tried;
      EXPECT_EQ(result.status, 0) << result.out << result.err;
      EXPECT_EQ(kav::test::read_file(dir.file("KAV.DBZ")), kav_before);
    }
  }
}

}  // namespace
