// The hold on a file about to be replaced: the journal beside a file that is no database is
// removed, and a database that cannot be held for a passing reason (here no file descriptor
// left) fails the hold with its journal kept for a later open to roll back.
#include "store/replaced_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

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

// While it lives, the process can open no more files.
class NoFileDescriptorsLeft {
 public:
  NoFileDescriptorsLeft() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~NoFileDescriptorsLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFileDescriptorsLeft(const NoFileDescriptorsLeft&) = delete;
  NoFileDescriptorsLeft& operator=(const NoFileDescriptorsLeft&) = delete;

 private:
  rlimit saved_{};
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
    const NoFileDescriptorsLeft limit;
    try {
      const ReplacedFileHold hold(name);
    } catch (const kav::Failure& thrown) {
      failure = thrown.message();
    }
  }
  EXPECT_EQ(failure, "Path/File access error");
  ASSERT_TRUE(fs::exists(name + "-journal"));
  EXPECT_EQ(kav::test::read_file(name + "-journal"), kJournal);
}

}  // namespace
