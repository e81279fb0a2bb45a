#include "console/run_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "common/failure.h"
#include "console/console.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

using namespace kav::console;
namespace {

// Each test in a fresh current directory, with a console that writes its transcript there.
class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    in_fd_ = open("/dev/null", O_RDONLY);
    out_fd_ = open("transcript", O_WRONLY | O_CREAT | O_APPEND, 0644);
    console_ = std::make_unique<Console>(in_fd_, out_fd_, Encoding::bytes);
  }
  void TearDown() override {
    console_.reset();
    close(in_fd_);
    close(out_fd_);
    ASSERT_EQ(chdir(previous_), 0);
  }

  // A tool that is the shell itself, so its argument vector can be read back: the shell runs
  // the file named by its one argument, and that script writes down what the shell was given.
  void write_recording_tool(const std::string& tool, const std::string& file) {
    ASSERT_EQ(symlink("/bin/sh", tool.c_str()), 0);
    kav::test::write_file(file,
                          "tr '\\0' '\\n' < /proc/$$/cmdline > argv\n"
                          "pwd > directory\n"
                          "grep SigIgn /proc/$$/status > ignored\n"
                          "echo tool >> transcript\n"
                          "exit 3\n");
  }

  std::string failure_message(const std::string& tool, const std::string& file) {
    try {
      run_command(*console_, tool, file);
    } catch (const Failure& failure) {
      return failure.message();
    }
    return "no failure";
  }

  std::string directory() const { return dir_.path(); }
  Console& console() { return *console_; }

 private:
  kav::test::TempDir dir_;
  char previous_[4096];
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::unique_ptr<Console> console_;
};

void (*interrupt_handler())(int) {
  struct sigaction current;
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

TEST_F(RunCommand, StartsTheToolFromTheCurrentDirectory) {
  write_recording_tool("ISAMREPR.EXE", "KAV.DBZ");
  const auto handler_before = interrupt_handler();
  console().print_line("before");  // buffered until the tool starts
  run_command(console(), "ISAMREPR.EXE", "KAV.DBZ");
  EXPECT_EQ(kav::test::read_file("argv"), "ISAMREPR.EXE\nKAV.DBZ\n");
  char real[4096];
  ASSERT_NE(realpath(directory().c_str(), real), nullptr);
  EXPECT_EQ(kav::test::read_file("directory"), std::string(real) + "\n");
  // The tool has SIGINT at its default action, though the utility ignores it meanwhile.
  const std::string ignored = kav::test::read_file("ignored");
  const unsigned long mask = std::stoul(ignored.substr(ignored.find(':') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ul << (SIGINT - 1)), 0ul) << ignored;
  EXPECT_EQ(kav::test::read_file("transcript"), "before\ntool\n");
  EXPECT_EQ(interrupt_handler(), handler_before);
}

TEST_F(RunCommand, ToolsThatCannotStart) {
  kav::test::write_file("PLAIN.EXE", "#!/bin/sh\n");  // no execute permission
  kav::test::write_file("NOHASHBANG.EXE", "echo started > started\n");
  ASSERT_EQ(chmod("NOHASHBANG.EXE", 0755), 0);
  ASSERT_EQ(mkdir("FOLDER.EXE", 0755), 0);
  for (const char* tool : {"MISSING.EXE", "PLAIN.EXE", "NOHASHBANG.EXE", "FOLDER.EXE"})
    EXPECT_EQ(failure_message(tool, "KAV.DBZ"), "Illegal function call") << tool;
  EXPECT_EQ(access("started", F_OK), -1);
}

TEST_F(RunCommand, NoSearchPath) {
  // "sh" is along every search path, but not in the current directory.
  EXPECT_EQ(failure_message("sh", "-c"), "Illegal function call");
}

TEST_F(RunCommand, CommandLineOf124CharactersAtMost) {
  const std::string tool = "T";
  // Tool, one blank and the file name: 124 characters run, 125 do not.
  const std::string longest(122, 'f');
  const std::string too_long(123, 'f');
  write_recording_tool(tool, longest);
  EXPECT_EQ(failure_message(tool, too_long), "Illegal function call");
  EXPECT_EQ(access("argv", F_OK), -1);
  EXPECT_EQ(failure_message(tool, longest), "no failure");
  EXPECT_EQ(kav::test::read_file("argv"), tool + "\n" + longest + "\n");
}

}  // namespace
}  // namespace kav::test
