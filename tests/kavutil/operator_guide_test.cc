// Keeps docs/operator-guide.md (and the README's main menu) current: every screen the guide
// shows is captured here from the real program in an 80 x 25 pseudo-terminal, and the test fails
// when a capture differs from a block. With KAV_UPDATE_GUIDE=1 it writes the captures instead.
// A block follows its marker line "<!-- screen: NAME -->" as a ```text fence of 25 rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/screen.h"
#include "tests/harness/zct_set.h"

namespace {

namespace fs = std::filesystem;
using kav::test::Launch;
using kav::test::read_file;
using kav::test::Screen;
using kav::test::TempDir;

// The sample data folder lies two levels below the root of the source tree, from which both
// documents are reached.
const std::string kSourceTree = std::string(SAMPLE_DATA_DIR) + "/../..";
const std::string kGuide = kSourceTree + "/docs/operator-guide.md";
// The README shows the main menu the same way.
const std::string kReadme = kSourceTree + "/README.md";
// The height of the terminal and also the number of rows in each block of the guide; the
// comparison relies on the two being equal.
constexpr int kRows = 25;
constexpr int kRecords = 200;

// Waits for a text, then types the reply and Enter.
void answer(Screen& screen, std::string_view shown, const std::string& reply) {
  // The text is looked for anywhere on the screen, so callers must pass one that is not there yet
  // when the previous question is answered. Otherwise the wait ends at once and the reply is typed
  // too early.
  screen.wait_for_text(shown);
  screen.type(reply + "\r");
}

// What the folder holds before the program starts.
enum class Folder { kEmpty, kDatabases, kDatabasesAndTools, kDamagedTax, kSampleSources };

// Fills a new, empty folder. The damaged case pairs a good location database with a tax file of
// plain "x" bytes, so the error report comes from the tax file. The tools are copied under the
// names kavutil looks for; without them choice 3 ends in "repairs not possible.", which a case of
// its own captures.
void prepare(const TempDir& dir, Folder folder) {
  switch (folder) {
    case Folder::kEmpty:
      return;
    case Folder::kDamagedTax:
      kav::test::write_location_database(dir.path(), kRecords);
      kav::test::write_file(dir.file("TAX.DBZ"), std::string(8192, 'x'));
      return;
    case Folder::kSampleSources:
      kav::test::copy_zct_set(SAMPLE_DATA_DIR, dir.path());
      return;
    case Folder::kDatabasesAndTools:
      fs::copy_file(REPAIR_TOOL_PATH, dir.file("ISAMREPR.EXE"));
      fs::copy_file(PACK_TOOL_PATH, dir.file("ISAMPACK.EXE"));
      [[fallthrough]];
    case Folder::kDatabases:
      kav::test::write_location_database(dir.path(), kRecords);
      kav::test::write_tax_database(dir.path(), kRecords);
      return;
  }
}

// The name has two uses: it is the NAME in the guide's marker line and the key under which the
// capture is stored. Renaming a case therefore means renaming its block.
struct ScreenCase {
  const char* name;
  const char* program;
  Folder folder;
  // Drives the program to the screen; the capture is taken once it has settled.
  std::function<void(Screen&)> drive;
};

void to_main_menu(Screen& screen) {
  screen.wait_for_text("Please enter your selection:");
}

// Both menus have the same selection prompt, so arrival is recognised by a line that belongs to
// the rate-change menu.
void to_rate_menu(Screen& screen) {
  answer(screen, "Please enter your selection:", "1");
  screen.wait_for_text("From this menu");
}

// Stops with "Perform Update?" unanswered, so the capture shows the question and no rate is
// changed. "Q.   Quit" with three blanks matches the rate-change menu but not the main menu, which
// has two. The capital in "Correct? " likewise keeps it from matching the earlier "Is this
// correct?".
void whole_state_to_perform(Screen& screen) {
  to_rate_menu(screen);
  answer(screen, "Q.   Quit", "1");
  answer(screen, "Which State", "CA");
  answer(screen, "Is this correct?", "Y");
  answer(screen, "Change to:", "+0.5");
  answer(screen, "Correct? ", "Y");
  screen.wait_for_text("Perform Update?");
}

void until_key_wait(Screen& screen, const std::string& choice, std::string_view shown) {
  answer(screen, "Please enter your selection:", choice);
  // These operations work through whole databases or start another program, so they get up to 60
  // seconds to reach their final message.
  screen.wait_for_text(shown, kav::test::milliseconds{60000});
}

// Built at the first call and kept for the rest of the run, so the returned reference stays valid.
// The order does not matter, because every case is captured in a folder of its own.
const std::vector<ScreenCase>& cases() {
  static const std::vector<ScreenCase> list = {
      {"kavutil-missing-file", KAVUTIL_PATH, Folder::kEmpty, [](Screen& s) { s.wait_exit(); }},
      {"main-menu", KAVUTIL_PATH, Folder::kDatabases, to_main_menu},
      {"rate-change-menu", KAVUTIL_PATH, Folder::kDatabases, to_rate_menu},
      {"whole-state", KAVUTIL_PATH, Folder::kDatabases, whole_state_to_perform},
      {"city-in-state", KAVUTIL_PATH, Folder::kDatabases,
       [](Screen& s) {
         to_rate_menu(s);
         answer(s, "Q.   Quit", "2");
         answer(s, "Which State", "CA");
         answer(s, "Which City", "Beverly Hills");
         s.wait_for_text("Is this correct?");
       }},
      {"county-in-state", KAVUTIL_PATH, Folder::kDatabases,
       [](Screen& s) {
         to_rate_menu(s);
         answer(s, "Q.   Quit", "3");
         answer(s, "Which State", "CA");
         answer(s, "Which County", "Los Angeles");
         s.wait_for_text("Is this correct?");
       }},
      {"county-at-rate", KAVUTIL_PATH, Folder::kDatabases,
       [](Screen& s) {
         to_rate_menu(s);
         answer(s, "Q.   Quit", "4");
         answer(s, "Which State", "IL");
         answer(s, "Which County", "Cook");
         answer(s, "Change what existing tax rate", "6.25");
         answer(s, "Is this correct?", "Y");
         // Without a sign the number is the new rate itself, while "+0.5" in the whole-state case
         // is added to the old one.
         answer(s, "Change to:", "10.25");
         answer(s, "Correct? ", "Y");
         s.wait_for_text("Perform Update?");
       }},
      {"redo-from-start", KAVUTIL_PATH, Folder::kDatabases,
       [](Screen& s) {
         to_rate_menu(s);
         answer(s, "Q.   Quit", "1");
         answer(s, "Which State", "CA");
         answer(s, "Is this correct?", "Y");
         // The comma in place of a decimal point is what makes the program ask again with "Redo
         // from start".
         answer(s, "Change to:", "8,25");
         s.wait_for_text("Redo from start");
       }},
      {"index-rebuild", KAVUTIL_PATH, Folder::kDatabases,
       [](Screen& s) { until_key_wait(s, "2", "Task Completed ... Press any key"); }},
      {"repair", KAVUTIL_PATH, Folder::kDatabasesAndTools,
       [](Screen& s) { until_key_wait(s, "3", "Repair Complete . . ."); }},
      {"pack", KAVUTIL_PATH, Folder::kDatabasesAndTools,
       [](Screen& s) { until_key_wait(s, "4", "Packing Complete . . ."); }},
      {"repair-tool-missing", KAVUTIL_PATH, Folder::kDatabases,
       [](Screen& s) { until_key_wait(s, "3", "repairs not possible."); }},
      {"error-report", KAVUTIL_PATH, Folder::kDamagedTax,
       [](Screen& s) { s.wait_for_text("Press any key to return to system"); }},
      {"kavgen-opening", KAVGEN_PATH, Folder::kSampleSources,
       [](Screen& s) { s.wait_for_text("Type YES in capital letters"); }},
      {"kavgen-complete", KAVGEN_PATH, Folder::kSampleSources,
       [](Screen& s) {
         answer(s, "Type YES in capital letters", "YES");
         // This capture is what remains on screen after kavgen has ended by itself, for which it
         // gets up to two minutes.
         s.wait_exit(kav::test::milliseconds{120000});
       }},
  };
  return list;
}

// Runs the case's program in a newly prepared folder and returns one string per terminal row. The
// screen is declared after the folder and so is destroyed before it. The caller can pass a smaller
// height, as the 24-row test does.
std::vector<std::string> capture(const ScreenCase& c, int terminal_rows = kRows) {
  TempDir dir;
  prepare(dir, c.folder);
  Screen screen(Launch{c.program, {}, dir.path(), {"LANG=C.UTF-8"}}, terminal_rows);
  c.drive(screen);
  screen.wait_settled();
  std::vector<std::string> rows;
  for (int r = 1; r <= terminal_rows; ++r) rows.push_back(screen.row(r));
  return rows;
}

// What may differ between two runs: the code location of an error report (it follows the
// program's source lines) and the file sizes the pack tool reports.
std::string comparable(std::string row) {
  // Everything after " at address " is replaced, so a report ending in 01AF:00C3 and one ending in
  // 02B0:0011 both end in XXXX:XXXX and compare equal.
  const std::string address = " at address ";
  if (const std::size_t at = row.find(address); at != std::string::npos)
    row.replace(at + address.size(), std::string::npos, "XXXX:XXXX");
  // Each digit becomes one "#", so the values may differ but their lengths may not: "12288 bytes"
  // turns into "##### bytes" and would not match a four-digit size. The cast is needed because
  // isdigit is undefined for negative char values.
  if (row.find(" bytes") != std::string::npos)
    for (char& c : row)
      if (std::isdigit(static_cast<unsigned char>(c))) c = '#';
  return row;
}

// The guide's blocks by screen name: the offset and length of each block's body in the text.
struct Block {
  // The body runs from begin up to but not including end, which is where the closing fence starts.
  std::size_t begin, end;
};

std::map<std::string, Block> blocks_of(const std::string& guide) {
  std::map<std::string, Block> blocks;
  const std::string marker = "<!-- screen: ";
  for (std::size_t at = guide.find(marker); at != std::string::npos;
       at = guide.find(marker, at + 1)) {
    const std::size_t name_end = guide.find(" -->", at);
    const std::string name = guide.substr(at + marker.size(), name_end - at - marker.size());
    // The opening fence is searched for from the end of the name, and the 8 added to its position
    // is the length of "```text" with its newline. The body thus begins with the first screen row.
    // A name must occur once per file, since a later block of the same name replaces the earlier
    // entry.
    const std::size_t open = guide.find("```text\n", name_end);
    const std::size_t close = guide.find("```\n", open + 8);
    EXPECT_NE(close, std::string::npos) << name;
    blocks[name] = {open + 8, close};
  }
  return blocks;
}

std::vector<std::string> rows_of(const std::string& body) {
  std::vector<std::string> rows;
  // Every row, the last included, is expected to end in a newline. That last newline closes its
  // row and adds no empty one, so 25 lines give 25 rows.
  for (std::size_t start = 0; start < body.size();) {
    const std::size_t end = body.find('\n', start);
    rows.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

// Writes the captures into the file's blocks, from the last block back so that the offsets of
// the earlier ones stay valid.
void rewrite(const std::string& path, std::string text,
             const std::map<std::string, std::vector<std::string>>& captures) {
  // The map is ordered by name, not by position, so the blocks are copied into a list that can be
  // sorted by offset.
  std::vector<std::pair<Block, std::string>> by_offset;
  for (const auto& [name, block] : blocks_of(text)) by_offset.emplace_back(block, name);
  std::sort(by_offset.begin(), by_offset.end(),
            [](const auto& a, const auto& b) { return a.first.begin > b.first.begin; });
  for (const auto& [block, name] : by_offset) {
    if (!captures.contains(name)) continue;
    std::string body;
    // A newline after every row, the last too, keeps the closing fence on a line of its own.
    // Markers and fences lie outside the replaced range and are kept.
    for (const std::string& row : captures.at(name)) body += row + "\n";
    text.replace(block.begin, block.end - block.begin, body);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every block of the file shows a captured screen, row for row.
void expect_blocks_match(const std::string& path,
                         const std::map<std::string, std::vector<std::string>>& captures) {
  SCOPED_TRACE(path);
  const std::string text = read_file(path);
  for (const auto& [name, block] : blocks_of(text)) {
    // A failed ASSERT leaves this function but not the test, so the other document is still
    // checked.
    ASSERT_TRUE(captures.contains(name)) << "a block shows " << name << ", never captured";
    const std::vector<std::string>& rows = captures.at(name);
    const std::vector<std::string> shown =
        rows_of(text.substr(block.begin, block.end - block.begin));
    // The sizes must agree before the loop below, which indexes both lists up to kRows.
    ASSERT_EQ(shown.size(), rows.size()) << name << ": the block is not 25 rows";
    for (int r = 0; r < kRows; ++r)
      EXPECT_EQ(comparable(shown[r]), comparable(rows[r]))
          << name << ", row " << r + 1 << " (KAV_UPDATE_GUIDE=1 rewrites the blocks)";
  }
}

TEST(OperatorGuide, EveryScreenMatchesTheProgram) {
  const std::string guide = read_file(kGuide);
  ASSERT_FALSE(guide.empty()) << kGuide;
  const std::map<std::string, Block> blocks = blocks_of(guide);
  std::map<std::string, std::vector<std::string>> captures;
  for (const ScreenCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // The guide must have a block for every case. The README is not held to this: just the blocks
    // it contains are compared.
    EXPECT_TRUE(blocks.contains(c.name)) << "the guide has no block for " << c.name;
    captures[c.name] = capture(c);
  }
  const char* update = std::getenv("KAV_UPDATE_GUIDE");
  for (const std::string& path : {kGuide, kReadme}) {
    // Any value other than "1" leaves the test comparing. Rewriting fills existing blocks and adds
    // none, so the marker and fence of a new screen have to be put into the guide by hand first.
    if (update != nullptr && std::string(update) == "1") {
      rewrite(path, read_file(path), captures);
    } else {
      expect_blocks_match(path, captures);
    }
  }
}

// An 80 x 24 terminal (xterm's, ssh's and tmux's default) shows every screen as the guide
// does: row 25 is never printed on.
TEST(OperatorGuide, EveryScreenTheSameOnTwentyFourRows) {
  // The guide is read from disk again. In an update run with the tests in their usual order, this
  // is the text the test above has just written.
  const std::string guide = read_file(kGuide);
  const std::map<std::string, Block> blocks = blocks_of(guide);
  for (const ScreenCase& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(blocks.contains(c.name));
    const Block block = blocks.at(c.name);
    const std::vector<std::string> shown =
        rows_of(guide.substr(block.begin, block.end - block.begin));
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kRows));
    // If the guide showed anything in row 25, a 24-row terminal could not display it. The
    // remaining 24 rows are then compared with a new capture at that height.
    EXPECT_EQ(shown[kRows - 1], "");
    const std::vector<std::string> rows = capture(c, kRows - 1);
    for (int r = 0; r < kRows - 1; ++r)
      EXPECT_EQ(comparable(rows[r]), comparable(shown[r])) << "row " << r + 1;
  }
}

}  // namespace
