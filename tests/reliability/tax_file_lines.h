// The tax file's rows as lines, for a kill test to compare what a killed run left with the
// file before and after an uncut run.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/sql_file.h"

namespace kav::test {

// Every field of every tax record and every journal row, as lines.
inline std::vector<std::string> tax_and_journal(const std::string& directory) {
  SqlFile tax(directory + "/TAX.DBZ");
  auto lines = tax.lines("SELECT rowid, * FROM TAXinfo ORDER BY rowid");
  for (auto& line : tax.lines("SELECT id, target_kind, target, change, outcome, count "
                              "FROM TAXbatch ORDER BY id"))
    lines.push_back(line);
  for (auto& line : tax.lines("SELECT * FROM TAXchange ORDER BY batch, zip")) lines.push_back(line);
  return lines;
}

}  // namespace kav::test
