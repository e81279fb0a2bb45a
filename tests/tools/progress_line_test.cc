// The salvage's progress line: drawn in place on the terminal when its figure changes, within
// the terminal's width, never a control sequence from a table's name, blanked when the table
// is copied; nothing at all without a terminal.
#include "tools/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using kav::tools::ProgressLine;

TEST(ProgressLine, IsDrawnInPlaceWhenItsFigureChangesAndBlankedAtTheEnd) {
  std::ostringstream terminal;
  ProgressLine line(&terminal);
  line.advanced("TAXinfo", 1, 300, 180);
  line.advanced("TAXinfo", 2, 300, 360);  // still 0%
  line.advanced("TAXinfo", 300, 300, 37231);
  line.finished();
  const std::string first = "  TAXinfo: 0% read, 180 rows kept so far";
  const std::string last = "  TAXinfo: 100% read, 37231 rows kept so far";
  EXPECT_EQ(terminal.str(),
            "\r" + first + "\r" + last + "\r" + std::string(last.size(), ' ') + "\r");
}

TEST(ProgressLine, AShorterLineBlanksWhatTheLongerOneDrew) {
  std::ostringstream terminal;
  ProgressLine line(&terminal);
  line.advanced("TAXchange", 1, 2, 12345);
  line.finished();
  line.advanced("T", 1, 2, 1);
  const std::string text = terminal.str();
  const std::string shorter = "  T: 50% read, 1 rows kept so far";
  EXPECT_EQ(text.substr(text.rfind('\r') + 1), shorter);
  // Every table's lines start where the line before was blanked.
  EXPECT_EQ(text.find("\r  TAXchange: 50% read, 12345 rows kept so far\r"), 0u) << text;
}

TEST(ProgressLine, ANameFromTheFileIsShownWithoutControlsAndTheLineFitsTheTerminal) {
  struct Case {
    const char* what;
    std::string table;
    std::string shown;
  };
  const Case cases[] = {
      {"escape sequence", "\x1b[2J\x1b]0;x\a", "?[2J?]0;x?"},
      {"new line and tab", "a\nb\tc", "a?b?c"},
      {"bytes beyond ASCII", "caf\xc3\xa9", "caf??"},
  };
  for (const auto& c : cases) {
    std::ostringstream terminal;
    ProgressLine line(&terminal);
    line.advanced(c.table, 1, 1, 7);
    EXPECT_EQ(terminal.str(), "\r  " + c.shown + ": 100% read, 7 rows kept so far") << c.what;
  }
  std::ostringstream terminal;
  ProgressLine line(&terminal);
  line.advanced(std::string(200, 'T'), 1, 1, 7);
  EXPECT_EQ(terminal.str(), "\r  " + std::string(77, 'T'));
}

TEST(ProgressLine, NothingIsDrawnWithoutATerminal) {
  ProgressLine line(nullptr);
  line.advanced("TAXinfo", 1, 2, 3);
  line.finished();
  std::ostringstream terminal;
  ProgressLine quiet(&terminal);
  // A table with no parts, and a table whose progress was never drawn, leave nothing.
  quiet.advanced("TAXinfo", 0, 0, 0);
  quiet.finished();
  EXPECT_EQ(terminal.str(), "");
}

}  // namespace
