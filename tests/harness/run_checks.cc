#include "tests/harness/run_checks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "tests/harness/sql_file.h"

namespace kav::test {

int env_number(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

unsigned env_seed(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::random_device{}();
  return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

bool build_files_left(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.path().filename().string().starts_with("KAV.DBZ.new")) return true;
  return false;
}

std::map<std::string, std::string> tax_rows(const std::string& directory) {
  SqlFile tax(directory + "/TAX.DBZ");
  std::map<std::string, std::string> rows;
  for (const auto& row : tax.rows("SELECT rowid, ZipCode, TaxNum FROM TAXinfo"))
    rows[row[0]] = row[1] + "|" + row[2];
  return rows;
}

}  // namespace kav::test
