#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/failure.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {
namespace {

// Each test in a fresh directory of its own, which is also the current directory.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    kav::test::write_file("plain", "x");
    kav::test::write_file("tool", "#!/bin/sh\n");
    ASSERT_EQ(chmod("tool", 0755), 0);
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(mkdir("runnable_folder", 0755), 0);
    ASSERT_EQ(symlink("plain", "link_to_plain"), 0);
    ASSERT_EQ(symlink("tool", "link_to_tool"), 0);
    ASSERT_EQ(symlink("folder", "link_to_folder"), 0);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }

 private:
  kav::test::TempDir dir_;
  char previous_[4096];
};

TEST_F(Files, PresenceOfRegularAndExecutableFiles) {
  struct Case {
    std::string name;
    bool exists, executable;
  } cases[] = {
      {"plain", true, false},           {"tool", true, true},
      {"folder", false, false},         {"runnable_folder", false, false},
      {"link_to_plain", true, false},   {"link_to_tool", true, true},
      {"link_to_folder", false, false}, {"dangling", false, false},
      {"missing", false, false},        {"PLAIN", false, false},  // names are exact
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_exists(c.name), c.exists) << c.name;
    EXPECT_EQ(executable_exists(c.name), c.executable) << c.name;
  }
}

TEST_F(Files, DeleteRemovesTheFile) {
  delete_file("plain");
  EXPECT_FALSE(file_exists("plain"));
  EXPECT_TRUE(file_exists("tool"));
  delete_file("link_to_tool");  // the link goes, not what it points at
  EXPECT_TRUE(file_exists("tool"));
  EXPECT_FALSE(file_exists("link_to_tool"));
}

TEST_F(Files, DeleteFailures) {
  struct Case {
    std::string name, message;
  } cases[] = {
      {"missing", "File not found"},
      {"PLAIN", "File not found"},
      {"folder", "Path/File access error"},
  };
  for (const auto& c : cases) {
    try {
      delete_file(c.name);
      ADD_FAILURE() << c.name << " deleted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message) << c.name;
    }
  }
  struct stat info;
  EXPECT_EQ(stat("folder", &info), 0);
}

}  // namespace
}  // namespace kav::test
