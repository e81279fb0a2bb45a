#include "tools/repair.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tools/salvage.h"
#include "tools/tool_database.h"

namespace kav::tools {

namespace {

// A fresh file beside the damaged one (same file system, so the copy back stays local),
// removed with its journal when the repair ends.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& beside) {
    std::vector<char> name(beside.begin(), beside.end());
    const std::string suffix = ".repair-XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) throw ToolError("no scratch file can be made beside " + beside);
    close(fd);
    path_ = name.data();
  }
  ~ScratchFile() {
    unlink(path_.c_str());
    unlink((path_ + "-journal").c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void list_problems(const std::vector<std::string>& problems, std::ostream& report) {
  constexpr std::size_t kShown = 5;
  for (std::size_t i = 0; i < problems.size() && i < kShown; ++i) {
    for (char c : "  " + problems[i]) report << c << (c == '\n' ? "  " : "");
    report << "\n";
  }
  if (problems.size() > kShown) report << "  ... and " << problems.size() - kShown << " more\n";
}

// Salvages the readable rows and puts them in place of the damaged content. True when the
// file is sound afterwards.
bool salvage_in_place(const std::string& file, ToolDatabase& db, std::ostream& report) {
  report << "Damage remains: copying every readable row into a fresh file.\n";
  ScratchFile scratch(file);
  std::vector<TableSalvage> tables;
  {
    ToolDatabase fresh(scratch.path(), ToolDatabase::Open::Existing);
    fresh.exec("PRAGMA journal_mode = OFF");
    tables = salvage_rows(db, fresh);
    const auto problems = integrity_problems(fresh);
    if (!problems.empty()) {
      report << "The fresh copy is not sound; " << file << " is left as it was:\n";
      list_problems(problems, report);
      return false;
    }
    copy_database(fresh, db);
  }
  for (const auto& table : tables) {
    report << "  " << table.table << ": " << table.kept << " rows kept, ";
    if (table.lost < 0)
      report << "rows on damaged pages lost (no index left to count them)\n";
    else
      report << table.lost << " rows lost\n";
  }
  const auto problems = integrity_problems(db);
  if (!problems.empty()) {
    report << file << " is still damaged:\n";
    list_problems(problems, report);
    return false;
  }
  report << file << " is sound again.\n";
  return true;
}

}  // namespace

int repair_file(const std::string& file, std::ostream& report) {
  try {
    ToolDatabase db(file, ToolDatabase::Open::Existing);
    auto problems = integrity_problems(db);
    if (problems.empty()) {
      report << file << ": no damage found.\n";
    } else {
      report << file << ": " << problems.size() << " problem(s) found:\n";
      list_problems(problems, report);
    }
    if (db.read_only()) {
      report << file << " may not be written: "
             << (problems.empty() ? "indexes left as they are.\n" : "it cannot be repaired.\n");
      return problems.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    try {
      db.exec("REINDEX");
      report << "Indexes rebuilt.\n";
    } catch (const ToolError& error) {
      report << "The indexes cannot be rebuilt: " << error.what() << "\n";
    }
    problems = integrity_problems(db);
    if (problems.empty()) {
      report << file << " is sound.\n";
      return EXIT_SUCCESS;
    }
    return salvage_in_place(file, db, report) ? EXIT_SUCCESS : EXIT_FAILURE;
  } catch (const ToolError& error) {
    report << file << ": " << error.what() << "\n";
    return EXIT_FAILURE;
  }
}

}  // namespace kav::tools
