// The hold on a file about to be replaced: the journal beside a file that is no database is
// removed, and a database that cannot be held for a passing reason (here an I/O error of
// a failing device) fails the hold with its journal kept for a later open to roll back.
#include "store/replaced_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "common/failure.h"
#include "store/sqlite_handle.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::store::ReplacedFileHold;
using kav::test::TempDir;
namespace fs = std::filesystem;

constexpr char kJournal[] = "a journal's bytes";

// While it lives, SQLite can open no database file: the file system under it fails every such
// open with an I/O error, as a failing device would.
class FailingDatabaseOpens {
 public:
  FailingDatabaseOpens() : vfs_(*real()) {
    vfs_.zName = "failing-database-opens";
    vfs_.xOpen = &open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingDatabaseOpens() {
    sqlite3_vfs_register(real(), 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  FailingDatabaseOpens(const FailingDatabaseOpens&) = delete;
  FailingDatabaseOpens& operator=(const FailingDatabaseOpens&) = delete;

 private:
  static sqlite3_vfs* real() {
    static sqlite3_vfs* const found = sqlite3_vfs_find(nullptr);
    return found;
  }
  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) return SQLITE_IOERR;
    return real()->xOpen(real(), name, file, flags, out);
  }

  sqlite3_vfs vfs_;
};

TEST(ReplacedFileHold, TheJournalOfAFileThatIsNoDatabaseIsRemoved) {
  TempDir dir;
  const std::string name = dir.file("KAV.DBZ");
  kav::test::write_file(name, std::string(4096, 'x'));
  kav::test::write_file(name + "-journal", kJournal);
  const ReplacedFileHold hold(name);
  EXPECT_FALSE(hold.readable());
  EXPECT_FALSE(fs::exists(name + "-journal"));
}

TEST(ReplacedFileHold, ADatabaseThatCannotBeHeldNowKeepsItsJournal) {
  TempDir dir;
  const std::string name = dir.file("KAV.DBZ");
  kav::store::Connection(name).execute("CREATE TABLE t (x)");
  kav::test::write_file(name + "-journal", kJournal);
  std::string failure = "(no failure)";
  {
    const FailingDatabaseOpens failing;
    try {
      const ReplacedFileHold hold(name);
    } catch (const kav::Failure& thrown) {
      failure = thrown.message();
    }
  }
  EXPECT_EQ(failure, "Device I/O error");
  ASSERT_TRUE(fs::exists(name + "-journal"));
  EXPECT_EQ(kav::test::read_file(name + "-journal"), kJournal);
}

}  // namespace
