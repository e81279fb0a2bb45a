#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "common/failure.h"
#include "tests/harness/device_node.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/unprivileged.h"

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

// Where a symbolic link leads, as written in it; empty when the name is no link.
std::string read_link(const std::string& name) {
  char target[4096];
  const ssize_t length = readlink(name.c_str(), target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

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

TEST_F(Files, CanonicalPathOfOneFileIsOne) {
  const std::string plain = canonical_path("plain");
  EXPECT_EQ(plain.front(), '/');
  EXPECT_EQ(plain.substr(plain.rfind('/')), "/plain");
  for (const std::string name : {"./plain", "folder/../plain", "link_to_plain"})
    EXPECT_EQ(canonical_path(name), plain) << name;
  const std::string missing = canonical_path("folder/./missing");  // need not exist
  EXPECT_EQ(missing, canonical_path("folder") + "/missing");
  try {
    canonical_path("");
    ADD_FAILURE() << "an empty name has a path";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Path/File access error");
  }
}

TEST_F(Files, RemoveIfPresent) {
  remove_if_present("plain");
  EXPECT_FALSE(file_exists("plain"));
  remove_if_present("missing");   // nothing there is no failure
  remove_if_present("dangling");  // the link itself goes
  struct stat info;
  EXPECT_NE(lstat("dangling", &info), 0);
  try {
    remove_if_present("folder");
    ADD_FAILURE() << "folder removed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Path/File access error");
  }
  EXPECT_EQ(stat("folder", &info), 0);
}

TEST_F(Files, DiscardNeverFails) {
  discard_file("plain");
  EXPECT_FALSE(file_exists("plain"));
  discard_file("missing");
  discard_file("folder");
  struct stat info;
  EXPECT_EQ(stat("folder", &info), 0);
}

TEST_F(Files, SyncFailures) {
  sync_file("plain");
  sync_folder("folder");
  sync_folder(".");
  struct Case {
    std::string name;
    bool folder;
  } cases[] = {{"missing", false}, {"missing", true}, {"plain", true}, {"dangling", false}};
  for (const auto& c : cases) {
    try {
      c.folder ? sync_folder(c.name) : sync_file(c.name);
      ADD_FAILURE() << c.name << " synced";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "Path/File access error") << c.name;
    }
  }
}

// A write cut short by a full disk (here the file-size limit, in a child of its own) leaves no
// part of the file behind.
TEST_F(Files, AFailedWriteOfANewFileLeavesNothing) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    try {
      write_new_file("made", std::string(100'000, 'x'));
      _exit(11);
    } catch (const Failure& failure) {
      if (failure.message() != "Disk full") _exit(12);
    }
    _exit(file_kind("made") == FileKind::Missing ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: written, 12: another failure, 13: left";
  write_new_file("made", "whole");
  EXPECT_EQ(kav::test::read_file("made"), "whole");
}

TEST_F(Files, ReplaceAtomically) {
  kav::test::write_file("new", "fresh");
  replace_atomically("new", "plain");
  EXPECT_EQ(kav::test::read_file("plain"), "fresh");
  EXPECT_FALSE(file_exists("new"));
  kav::test::write_file("other", "made");
  replace_atomically("other", "folder/placed");  // the target's folder is synced
  EXPECT_EQ(kav::test::read_file("folder/placed"), "made");
  replace_atomically("link_to_tool", "link_to_plain");  // the link is moved, not followed
  EXPECT_EQ(kav::test::read_file("link_to_plain"), "#!/bin/sh\n");
  EXPECT_EQ(kav::test::read_file("plain"), "fresh");
}

TEST_F(Files, ReplaceFailureLeavesTheTarget) {
  struct Case {
    std::string from, to;
  } cases[] = {{"missing", "plain"}, {"tool", "folder"}, {"tool", "missing_folder/tool"}};
  for (const auto& c : cases) {
    try {
      replace_atomically(c.from, c.to);
      ADD_FAILURE() << c.from << " put in place of " << c.to;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "Path/File access error") << c.from << " " << c.to;
    }
  }
  EXPECT_EQ(kav::test::read_file("plain"), "x");
  EXPECT_TRUE(executable_exists("tool"));
}

TEST_F(Files, WhatStandsUnderANameThatIsNoRegularFile) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  struct Case {
    std::string name;
    std::optional<std::string> kind;
  } cases[] = {
      {"plain", std::nullopt},
      {"missing", std::nullopt},
      {"folder", "a folder"},
      {"link_to_plain", "a symbolic link"},
      {"dangling", "a symbolic link"},
      {"link_to_folder", "a symbolic link"},
      {"pipe", "a FIFO"},
  };
  for (const auto& c : cases) EXPECT_EQ(non_regular_kind(c.name), c.kind) << c.name;
}

// Only a regular file or a free name is replaced; anything else stays as it was, and so does
// the file that was to take its place.
TEST_F(Files, ReplaceRegularFileRefusesEverythingElse) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  struct Case {
    std::string to;
    std::string message;  // empty: replaced
  } cases[] = {
      {"plain", ""},
      {"folder/free", ""},
      {"folder", "folder is a folder; --output writes a regular file or a new name"},
      {"link_to_plain",
       "link_to_plain is a symbolic link; --output writes a regular file or a new name"},
      {"dangling", "dangling is a symbolic link; --output writes a regular file or a new name"},
      {"pipe", "pipe is a FIFO; --output writes a regular file or a new name"},
  };
  for (const auto& c : cases) {
    kav::test::write_file("new", "fresh");
    const auto kind = non_regular_kind(c.to);
    try {
      replace_regular_file("new", c.to, "--output");
      EXPECT_EQ(c.message, "") << c.to << " replaced";
      EXPECT_EQ(kav::test::read_file(c.to), "fresh") << c.to;
      EXPECT_FALSE(file_exists("new")) << c.to;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message) << c.to;
      EXPECT_EQ(non_regular_kind(c.to), kind) << c.to;
      EXPECT_EQ(kav::test::read_file("new"), "fresh") << c.to;
    }
  }
  EXPECT_EQ(kav::test::read_file("plain"), "fresh");
  EXPECT_EQ(read_link("link_to_plain"), "plain");
  EXPECT_EQ(read_link("dangling"), "nowhere");
}

TEST_F(Files, ACharacterDeviceIsNamedAndNeverReplaced) {
  if (const auto refused = make_character_device("device")) GTEST_SKIP() << *refused;
  EXPECT_EQ(non_regular_kind("device"), "a character device");
  kav::test::write_file("new", "fresh");
  try {
    replace_regular_file("new", "device", "--output");
    ADD_FAILURE() << "the device was replaced";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(),
              "device is a character device; --output writes a regular file or a new name");
  }
  EXPECT_TRUE(is_that_character_device("device"));
  EXPECT_EQ(kav::test::read_file("new"), "fresh");
}

TEST_F(Files, MayBeReplaced) {
  kav::test::write_file("read_only", "x");
  ASSERT_EQ(chmod("read_only", 0444), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  struct Case {
    std::string name;
    bool replaceable;
  } cases[] = {
      {"missing", true},        {"plain", true},       {"link_to_plain", true},
      {"link_to_folder", true}, {"dangling", false},  // the link must lead somewhere writable
      {"folder", false},        {"pipe", false},       {"read_only", false},
      {"folder/missing", true}, {"plain/below", true},  // nothing can be there
  };
  for (const auto& c : cases) EXPECT_EQ(may_be_replaced(c.name), c.replaceable) << c.name;
}

// Whether the file inside a read-only folder may be replaced, and a plain file beside it; as
// the unprivileged user when the test runs as root, for whom every folder is writable.
std::pair<bool, bool> replaceable_as_a_user() {
  if (geteuid() != 0) return {may_be_replaced("folder/inside"), may_be_replaced("plain")};
  const pid_t child = fork();
  if (child == 0) {
    // The user owns this test's folder and its plain file; the read-only folder stays root's.
    const bool ok = chown(".", kNobody, kNobody) == 0 && chown("plain", kNobody, kNobody) == 0 &&
                    setgid(kNobody) == 0 && setuid(kNobody) == 0;
    if (!ok) _exit(99);
    _exit((may_be_replaced("folder/inside") ? 1 : 0) | (may_be_replaced("plain") ? 2 : 0));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 99) << "could not become the unprivileged user";
  return {(WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

TEST_F(Files, MayNotBeReplacedInAFolderThatMayNotBeWritten) {
  kav::test::write_file("folder/inside", "x");
  ASSERT_EQ(chmod("folder", 0555), 0);
  const auto [inside, plain] = replaceable_as_a_user();
  EXPECT_FALSE(inside);
  EXPECT_TRUE(plain);
  ASSERT_EQ(chmod("folder", 0755), 0);
}

}  // namespace
}  // namespace kav::test
