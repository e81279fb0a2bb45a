// kavgen's screens as the operator sees them in a 25 x 80 terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/case_names.h"
#include "tests/harness/screen.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::Launch;
using kav::test::read_file;
using kav::test::Screen;
using kav::test::TempDir;
using kav::test::write_file;

// Plain text rather than a database: a test that reads these bytes back knows KAV.DBZ was left
// alone, and one that reads others knows it was replaced.
constexpr std::string_view kOldDatabase = "the old KAV.DBZ\n";
// Ends in a blank and is 49 characters long, so the cursor waits at column 50.
constexpr std::string_view kPrompt = "Type YES in capital letters to run this program. ";

Launch kavgen_in(const TempDir& dir) {
  return {KAVGEN_PATH, {}, dir.path(), {"LANG=C.UTF-8"}};
}

// Waits for the confirmation prompt and types the reply.
void answer_confirmation(Screen& screen, const std::string& reply) {
  screen.wait_for_text(kPrompt);
  screen.type(reply);
  screen.press_enter();
}

void copy_sample(const TempDir& dir) {
  kav::test::copy_zct_set(SAMPLE_DATA_DIR, dir.path());
}

// A screen row built from texts placed at 1-based columns, trailing blanks dropped.
std::string row_of(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row;
  for (const auto& [column, text] : texts) {
    // Pads with blanks up to the column, then writes the text over whatever is there. With texts
    // at columns 5 and 50, "Processing:   42986" gets 4 blanks before it and ends at column 23;
    // blanks then run to column 49 and the second text follows.
    if (row.size() < static_cast<std::size_t>(column - 1)) row.resize(column - 1, ' ');
    row.replace(column - 1, text.size(), text);
  }
  // In an empty or blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
  // is the empty string.
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

void expect_opening_screen(const Screen& screen) {
  EXPECT_EQ(screen.row(1), "KAV Database Generation Utility v1.0");
  EXPECT_EQ(screen.row(2), "");
  EXPECT_EQ(screen.row(3), "Only run this program to initially create the KAV zip code database.");
  EXPECT_EQ(screen.row(4), "");
}

TEST(KavgenScreenTest, OpeningScreenWaitsForTheReply) {
  TempDir dir;
  Screen screen(kavgen_in(dir));
  screen.wait_for_text(kPrompt);
  screen.wait_settled();
  expect_opening_screen(screen);
  // row() leaves out trailing blanks, so the prompt with its final blank has to be compared
  // through full_row().
  EXPECT_EQ(screen.full_row(5).substr(0, kPrompt.size()), kPrompt);
  EXPECT_EQ(screen.cursor(), std::make_pair(5, 50));
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(screen.row(row), "") << row;
}

class KavgenDeclineTest : public ::testing::TestWithParam<std::string> {};

TEST_P(KavgenDeclineTest, EndsWithNothingTouched) {
  TempDir dir;
  copy_sample(dir);
  write_file(dir.file("KAV.DBZ"), kOldDatabase);
  Screen screen(kavgen_in(dir));
  answer_confirmation(screen, GetParam());
  EXPECT_EQ(screen.wait_exit(), 0);
  expect_opening_screen(screen);
  // row_of drops trailing blanks, so for the empty reply the expected row is the prompt without
  // its last blank.
  EXPECT_EQ(screen.row(5), row_of({{1, std::string(kPrompt) + GetParam()}}));
  EXPECT_EQ(screen.cursor(), std::make_pair(23, 1));
  EXPECT_EQ(read_file(dir.file("KAV.DBZ")), kOldDatabase);
  EXPECT_FALSE(std::filesystem::exists(dir.file("KAV.DBZ.new")));
}

// Near misses of the one accepted word: wrong case, too short, empty, one character too many.
// Blanks around the word do not count as a miss, as EndScreenAfterTheSample shows by typing " YES
// ".
INSTANTIATE_TEST_SUITE_P(Replies, KavgenDeclineTest,
                         ::testing::Values("yes", "Yes", "Y", "", "YES!", "NO"),
                         kav::test::ByText{});

TEST(KavgenScreenTest, EndScreenAfterTheSample) {
  TempDir dir;
  copy_sample(dir);
  write_file(dir.file("KAV.DBZ"), kOldDatabase);
  Screen screen(kavgen_in(dir));
  answer_confirmation(screen, " YES ");
  ASSERT_EQ(screen.wait_exit(std::chrono::seconds(120)), 0) << screen.screen_text();

  const std::vector<std::string> expected = {
      "Generating the Database - Please Wait . . .",
      "",
      row_of({{5, "Processing:   42986"}, {50, "Total:  42,986 records"}}),
      "",
      row_of({{5, "Flushing buffers . . ."}, {50, "Complete:  100.0%"}}),
      "",
      "    Generating Zip Index ......... 1 of 5",
      "    Generating State Index ....... 2 of 5",
      "    Generating State-City Index .. 3 of 5",
      "    Generating City Index ........ 4 of 5",
      "    Generating County Index ...... 5 of 5",
      "",
      "",
      "    Flushing Buffers ... Please wait . . .",
      "",
      "",
      "",
      "    -- End --",
  };
  for (int row = 1; row <= 25; ++row) {
    const std::size_t i = static_cast<std::size_t>(row - 1);
    // Rows after the 18 listed must be blank, so nothing of the opening screen or the prompt may
    // be left over.
    EXPECT_EQ(screen.row(row), i < expected.size() ? expected[i] : "") << "row " << row;
  }
  EXPECT_EQ(screen.cursor(), std::make_pair(23, 1));
  // Shows that the old file was replaced; what the new one holds is not looked at here.
  EXPECT_NE(read_file(dir.file("KAV.DBZ")), kOldDatabase);
  EXPECT_FALSE(std::filesystem::exists(dir.file("KAV.DBZ.new")));
}

TEST(KavgenScreenTest, MissingFifthFileStopsAfterTheFourth) {
  TempDir dir;
  copy_sample(dir);
  std::filesystem::remove(dir.file("ZCT5.DAT"));
  write_file(dir.file("KAV.DBZ"), kOldDatabase);
  Screen screen(kavgen_in(dir));
  answer_confirmation(screen, "YES");
  screen.wait_for_text("Press any key to return to system", std::chrono::seconds(60));
  screen.wait_settled();
  // The total is still that of the full set although ZCT5.DAT is gone. 21,496 of 42,986 records is
  // 50.007 percent, which the next row shows as 50.0%.
  EXPECT_EQ(screen.row(3), row_of({{5, "Processing:   21496"}, {50, "Total:  42,986 records"}}));
  EXPECT_EQ(screen.row(5), row_of({{50, "Complete:   50.0%"}}));
  const std::string report = screen.row(7);
  EXPECT_TRUE(report.starts_with("File not found in module kavgen at address ")) << report;
  // The address is held to nine characters, whatever its value.
  EXPECT_EQ(report.size(),
            std::string_view("File not found in module kavgen at address ").size() + 9);
  screen.type("x");
  EXPECT_EQ(screen.wait_exit(), 255);
  // The failed run must leave the old database as it was and no half-made KAV.DBZ.new beside it.
  EXPECT_EQ(read_file(dir.file("KAV.DBZ")), kOldDatabase);
  EXPECT_FALSE(std::filesystem::exists(dir.file("KAV.DBZ.new")));
}

}  // namespace
