#include "tools/repair.h"

#include <cstdlib>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "store/sqlite_handle.h"
#include "tools/database_copy.h"
#include "tools/progress_line.h"
#include "tools/salvage.h"
#include "tools/side_files.h"

namespace kav::tools {

namespace {

using store::Connection;
using store::OpenMode;
using store::Query;

void list_problems(const std::vector<std::string>& problems, std::ostream& report) {
  constexpr std::size_t kShown = 5;
  for (std::size_t i = 0; i < problems.size() && i < kShown; ++i) {
    for (char c : "  " + problems[i]) report << c << (c == '\n' ? "  " : "");
    report << "\n";
  }
  if (problems.size() > kShown) report << "  ... and " << problems.size() - kShown << " more\n";
}

std::int64_t pragma_value(Connection& db, const std::string& pragma) {
  Query query(db, "PRAGMA main." + pragma);
  return query.next_row() ? query.integer(0) : 0;
}

// The fresh copy is made beside the file (same file system) and removed when the repair ends.
class FreshCopy {
 public:
  explicit FreshCopy(const std::string& file) : path_(repair_copy_name(file)) {
    create_new_file(path_);
  }
  ~FreshCopy() { discard_file(path_); }
  FreshCopy(const FreshCopy&) = delete;
  FreshCopy& operator=(const FreshCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file as it was, under the damaged copy's name, before anything of it is changed. A file
// in WAL mode keeps committed changes in its log until they are copied into it; the damaged
// file is never written, so the log is not checkpointed but kept beside the copy under the
// name SQLite looks for ("kav.dmg-wal"), and the copy opens as the file was. The log goes in
// place after the copy: holding the old copy while it is replaced removes its old log.
void keep_damaged_original(const std::string& file, Connection& db, std::ostream& report) {
  const std::string copy = damaged_copy_name(file);
  const std::string log = copy + "-wal";
  check_replaceable(copy, Replacing::DamagedCopy);
  const std::string bytes = file_bytes(db);
  const std::string log_content = log_bytes(db, bytes);
  write_new_file(making_name(copy), bytes);
  put_in_place(copy, Replacing::DamagedCopy);
  if (!log_content.empty()) {
    write_new_file(making_name(log), log_content);
    replace_atomically(making_name(log), log);
  }
  report << "The damaged file is kept as " << copy << ".\n";
}

void report_salvage(const Salvage& salvage, std::ostream& report) {
  for (const auto& table : salvage.tables) {
    report << "  " << table.table << ": " << table.kept << " rows kept, ";
    if (table.lost < 0)
      report << "rows on damaged pages lost (no index left to count them)\n";
    else
      report << table.lost << " rows lost\n";
  }
  for (const auto& what : salvage.left_out) report << "  Not made again: " << what << "\n";
}

// Salvages the readable rows and puts them in place of the damaged content. True when the
// file is sound afterwards.
bool salvage_in_place(const std::string& file, Connection& db, std::ostream& report,
                      std::ostream* terminal) {
  report << "Damage remains: copying every readable row into a fresh file.\n";
  const FreshCopy scratch(file);
  Salvage salvage;
  {
    Connection fresh(scratch.path(), OpenMode::Scratch);
    // Pages of the same size, so that the copy can go back into a file in WAL mode.
    fresh.execute("PRAGMA page_size=" + std::to_string(pragma_value(db, "page_size")));
    fresh.execute("PRAGMA auto_vacuum=" + std::to_string(pragma_value(db, "auto_vacuum")));
    ProgressLine progress(terminal);
    salvage = salvage_rows(db, fresh, &progress);
    const auto problems = integrity_problems(fresh);
    if (!problems.empty()) {
      report << "The fresh copy is not sound; " << file << " is left as it was:\n";
      list_problems(problems, report);
      return false;
    }
    copy_database(fresh, db);
  }
  report_salvage(salvage, report);
  const auto problems = integrity_problems(db);
  if (!problems.empty()) {
    report << file << " is still damaged:\n";
    list_problems(problems, report);
    return false;
  }
  report << file << " is sound again.\n";
  return true;
}

void report_findings(const std::string& file, const std::vector<std::string>& problems,
                     std::ostream& report) {
  if (problems.empty()) {
    report << file << ": no damage found.\n";
    return;
  }
  report << file << ": " << problems.size() << " problem(s) found:\n";
  list_problems(problems, report);
}

// A file that may only be read is checked and left as it is.
int check_only(const std::string& file, Connection& db, std::ostream& report) {
  const auto problems = integrity_problems(db);
  report_findings(file, problems, report);
  report << file << " may not be written: "
         << (problems.empty() ? "indexes left as they are.\n" : "it cannot be repaired.\n");
  return problems.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}

int repair(const std::string& file, std::ostream& report, std::ostream* terminal) {
  const FolderLock folder(folder_wait(), folder_of(file));
  remove_stale(repair_copy_name(file));
  remove_stale(making_name(damaged_copy_name(file)));
  remove_stale(making_name(damaged_copy_name(file) + "-wal"));
  Connection db(file, OpenMode::Existing);
  if (db.read_only()) return check_only(file, db, report);
  // The write lock, taken before the first read, stays with the connection to its end.
  db.execute("PRAGMA locking_mode=EXCLUSIVE");
  db.execute("BEGIN EXCLUSIVE");
  auto problems = integrity_problems(db);
  // Nothing was written; a check that met damage may have left SQLite unable to commit.
  db.undo();
  report_findings(file, problems, report);
  if (!problems.empty()) keep_damaged_original(file, db, report);
  try {
    db.execute("REINDEX");
    report << "Indexes rebuilt.\n";
  } catch (const Failure& failure) {
    if (store::is_lock_failure(failure)) throw;
    report << "The indexes cannot be rebuilt: " << failure.message() << "\n";
  }
  problems = integrity_problems(db);
  if (problems.empty()) {
    report << file << " is sound.\n";
    return EXIT_SUCCESS;
  }
  return salvage_in_place(file, db, report, terminal) ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int repair_file(const std::string& file, std::ostream& report, std::ostream* terminal) {
  try {
    return repair(file, report, terminal);
  } catch (const Failure& failure) {
    if (store::is_lock_failure(failure))
      report << file << ": locked by another program; nothing was done.\n";
    else if (store::is_damage_failure(failure))
      report << file << ": not a database that can be read; it is left as it was.\n";
    else
      report << file << ": " << failure.message() << "\n";
    return EXIT_FAILURE;
  }
}

}  // namespace kav::tools
