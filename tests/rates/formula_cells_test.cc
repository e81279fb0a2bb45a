#include "rates/formula_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kav::rates::cell_text;
using kav::rates::neutralised_cell;

struct CellCase {
  std::string text;
  std::string cell;
};

TEST(FormulaCells, TextsThatStartLikeFormulasGetAnApostrophe) {
  const std::vector<CellCase> cases = {
      {"=1+1", "'=1+1"},       {"@cmd", "'@cmd"}, {"+SUM(1+1)", "'+SUM(1+1)"},
      {"-2+3", "'-2+3"},       {"\t=1", "'\t=1"}, {"\rX", "'\rX"},
      {"  =1", "'  =1"},  // a spreadsheet may trim the blanks before reading the cell
      {"'quoted", "''quoted"}, {"Avon", "Avon"},  {"a=b", "a=b"},
      {"06001", "06001"},      {"", ""},          {"   ", "   "},
  };
  for (const CellCase& c : cases) {
    EXPECT_EQ(neutralised_cell(c.text), c.cell) << c.text;
    EXPECT_EQ(cell_text(c.cell), c.text) << c.cell;
  }
}

// An apostrophe that is not one an export put there stays.
TEST(FormulaCells, OtherApostrophesStay) {
  for (const std::string cell : {"'S-Hertogenbosch", "'", "' ", "'9.75"})
    EXPECT_EQ(cell_text(cell), cell);
}

// Every text of up to four characters of these comes back as it was.
TEST(FormulaCells, TakingTheApostropheOffGivesTheTextBack) {
  const std::string alphabet = " '=+-@\t\raZ9";
  std::vector<std::string> texts = {""};
  for (std::size_t start = 0, length = 0; length < 4; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = start; i < end; ++i)
      for (char c : alphabet) texts.push_back(texts[i] + c);
    start = end;
  }
  ASSERT_GT(texts.size(), 15000u);
  for (const std::string& text : texts) {
    const std::string cell = neutralised_cell(text);
    ASSERT_EQ(cell_text(cell), text) << cell;
    const std::size_t first = cell.find_first_not_of(' ');
    if (first != std::string::npos) {
      ASSERT_EQ(std::string("=+-@\t\r").find(cell[first]), std::string::npos) << cell;
    }
  }
}

}  // namespace
