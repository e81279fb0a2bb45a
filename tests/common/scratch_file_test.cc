#include "common/scratch_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "common/failure.h"
#include "tests/harness/temp_dir.h"

namespace {

// Points TMPDIR at a folder of the test's own while it lives.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& path) {
    if (const char* was = std::getenv("TMPDIR")) was_ = was;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (was_)
      ::setenv("TMPDIR", was_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  std::optional<std::string> was_;
};

TEST(ScratchFile, GivesBackWhatWasWrittenAndLeavesNoName) {
  kav::test::TempDir dir;
  const TemporaryFolder folder(dir.path());
  kav::ScratchFile scratch;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  const std::string block(100000, 'x');
  scratch.stream() << "header\n" << block << "\nlast line\n";
  std::ostringstream out;
  scratch.copy_to(out);
  EXPECT_EQ(out.str(), "header\n" + block + "\nlast line\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ScratchFile, OfNothingWrittenGivesNothing) {
  kav::test::TempDir dir;
  const TemporaryFolder folder(dir.path());
  kav::ScratchFile scratch;
  std::ostringstream out;
  scratch.copy_to(out);
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(out.good());
}

TEST(ScratchFile, FailsWhereNoneCanBeMade) {
  kav::test::TempDir dir;
  const TemporaryFolder folder(dir.file("no such folder"));
  EXPECT_THROW(kav::ScratchFile(), kav::Failure);
}

}  // namespace
