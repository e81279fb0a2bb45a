// The screen-test harness against small shell programs whose output is known.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/screen.h"

namespace kav::test {
namespace {

using namespace std::chrono_literals;

Launch shell(const TempDir& dir, const std::string& script,
             std::vector<std::string> environment = {}) {
  return {"/bin/sh", {"-c", script}, dir.path(), std::move(environment)};
}

struct PrintCase {
  const char* name;
  const char* script;
  int row;
  std::string row_text;
  std::pair<int, int> cursor;
};

class ScreenPrint : public testing::TestWithParam<PrintCase> {};

TEST_P(ScreenPrint, RowAndCursorAreAsTheTerminalShowsThem) {
  const PrintCase& c = GetParam();
  TempDir dir;
  Screen screen(shell(dir, c.script));
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(screen.row(c.row), c.row_text) << screen.screen_text();
  EXPECT_EQ(screen.cursor(), c.cursor) << screen.screen_text();
}

INSTANTIATE_TEST_SUITE_P(
    Harness, ScreenPrint,
    testing::Values(
        PrintCase{"CursorAddressing", R"(printf '\033[5;10Hhello')", 5, "         hello", {5, 15}},
        PrintCase{"LineEndGoesToColumnOne", R"(printf 'ab\r\ncd')", 2, "cd", {2, 3}},
        PrintCase{"ClearScreen", R"(printf 'old\033[2J\033[Hnew')", 1, "new", {1, 4}},
        PrintCase{"Utf8IsDecoded", R"(printf '\303\261and\303\211')", 1, "\u00f1and\u00c9", {1, 6}},
        PrintCase{
            "LastColumn", R"(printf '\033[3;80HZ')", 3, std::string(79, ' ').append("Z"), {3, 80}}),
    [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

TEST(Screen, FullRowKeepsTrailingBlanks) {
  TempDir dir;
  Screen screen(shell(dir, R"(printf 'ab  ')"));
  screen.wait_exit();
  EXPECT_EQ(screen.full_row(1), "ab" + std::string(78, ' '));
  EXPECT_EQ(screen.row(1), "ab");
}

TEST(Screen, TypedTextReachesTheProgram) {
  TempDir dir;
  Screen screen(shell(dir, R"(read line; printf '\033[10;1Hgot:%s' "$line")"));
  screen.type("abc");
  screen.press_enter();
  screen.wait_for_row(10, "got:abc");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(Screen, CtrlCIsAnInterruptInCookedMode) {
  TempDir dir;
  Screen screen(shell(dir, "echo ready; exec sleep 60"));
  screen.wait_for_text("ready");
  screen.press_ctrl_c();
  EXPECT_EQ(screen.wait_exit(), 128 + SIGINT);
}

TEST(Screen, TerminalSizeEnvironmentAndDirectory) {
  TempDir dir;
  Screen screen(shell(dir, R"sh(stty size; printf '%s|%s|%s\n' "$TERM" "$LANG" "$(pwd)")sh",
                      {"LANG=C.UTF-8"}));
  screen.wait_exit();
  EXPECT_EQ(screen.row(1), "25 80");
  EXPECT_EQ(screen.row(2), "xterm|C.UTF-8|" + dir.path());
}

TEST(Screen, SmallerTerminal) {
  TempDir dir;
  Screen screen(shell(dir, "stty size"), 20, 60);
  screen.wait_exit();
  EXPECT_EQ(screen.row(1), "20 60");
  EXPECT_EQ(screen.rows(), 20);
  EXPECT_EQ(screen.columns(), 60);
}

TEST(Screen, InheritedLocaleIsDropped) {
  TempDir dir;
  setenv("LC_ALL", "xx_YY.UTF-8", 1);
  Screen screen(shell(dir, R"(printf '[%s]' "${LC_ALL-unset}")"));
  unsetenv("LC_ALL");
  screen.wait_exit();
  EXPECT_EQ(screen.row(1), "[unset]");
}

TEST(Screen, BellsAreCounted) {
  TempDir dir;
  Screen screen(shell(dir, R"(printf 'x\a\ay\a')"));
  screen.wait_exit();
  EXPECT_EQ(screen.bells(), 3);
  EXPECT_EQ(screen.row(1), "xy");
}

TEST(Screen, ExitStatusAndSignal) {
  TempDir dir;
  Screen ended(shell(dir, "exit 3"));
  EXPECT_EQ(ended.wait_exit(), 3);
  Screen killed(shell(dir, "kill -TERM $$"));
  EXPECT_EQ(killed.wait_exit(), 128 + SIGTERM);
}

TEST(Screen, MissingProgramEndsWith127) {
  TempDir dir;
  Screen screen({dir.file("no-such-program"), {}, dir.path(), {}});
  EXPECT_EQ(screen.wait_exit(), 127);
}

TEST(Screen, WaitSettledSeesEverythingWrittenInBursts) {
  TempDir dir;
  Screen screen(shell(dir, "printf a; sleep 0.2; printf b; sleep 0.2; printf c; sleep 60"));
  screen.wait_for_text("c");
  screen.wait_settled();
  EXPECT_EQ(screen.row(1), "abc");
}

TEST(Screen, FailedWaitReportsTheScreen) {
  TempDir dir;
  Screen screen(shell(dir, "echo visible-text; sleep 60"));
  screen.wait_for_text("visible-text");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(screen.wait_for_text("never shown", 100ms), TestStopped),
                          "1|visible-text");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(screen.wait_for_row(2, "x", 100ms), TestStopped),
                          "row 2 did not become \"x\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(screen.wait_exit(100ms), TestStopped),
                          "the program did not end");
}

TEST(Screen, WaitOnAnEndedProgramFailsAtOnce) {
  TempDir dir;
  Screen screen(shell(dir, "echo done"));
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(screen.wait_for_text("other", 60s), TestStopped),
                          "did not appear");
}

struct RedirectedCase {
  const char* name;
  const char* script;
  std::string input;
  int status;
  std::string out;
  std::string err;
};

class Redirected : public testing::TestWithParam<RedirectedCase> {};

TEST_P(Redirected, InputOutputAndStatus) {
  const RedirectedCase& c = GetParam();
  TempDir dir;
  const RunResult result = run_redirected(shell(dir, c.script), c.input);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Harness, Redirected,
    testing::Values(RedirectedCase{"CopiesInput", "cat", "one\ntwo\n", 0, "one\ntwo\n", ""},
                    RedirectedCase{"NoInput", "cat; echo end", "", 0, "end\n", ""},
                    RedirectedCase{"ErrorsAndStatus", "echo bad >&2; exit 255", "", 255, "",
                                   "bad\n"},
                    RedirectedCase{"UnreadInputIsDropped", "echo early", std::string(1 << 20, 'x'),
                                   0, "early\n", ""},
                    RedirectedCase{"LargeInputBothWays", "cat", std::string(1 << 20, 'y'), 0,
                                   std::string(1 << 20, 'y'), ""},
                    RedirectedCase{"NotATerminal", "test -t 0 || test -t 1 || echo redirected", "",
                                   0, "redirected\n", ""}),
    [](const testing::TestParamInfo<RedirectedCase>& info) {
      return std::string(info.param.name);
    });

TEST(TempDir, IsFreshAndRemovedWithItsFiles) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    TempDir other;
    EXPECT_NE(other.path(), path);
    write_file(dir.file("a.bin"), std::string("a\0b", 3));
    EXPECT_EQ(read_file(dir.file("a.bin")), std::string("a\0b", 3));
    std::filesystem::create_directories(dir.file("sub/deeper"));
    write_file(dir.file("sub/deeper/f"), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kav::test
