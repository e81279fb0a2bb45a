// The command line of the four programs: --help and --version answer on standard output with
// status 0, anything else prints the usage on standard error with status 2, and none of them
// touches the current directory; with no argument the programs do their job.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/redirected_run.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::test::run_redirected;
using kav::test::RunResult;
using kav::test::TempDir;

struct Program {
  const char* path;
  const char* name;
  // Names the usage must mention: the files the program uses in the current directory.
  std::vector<std::string> files;
  // Wrong command lines besides the common ones: for the tools one file name is right.
  std::vector<std::vector<std::string>> wrong;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> list = {
      {KAVUTIL_PATH,
       "kavutil",
       {"KAV.DBZ", "TAX.DBZ", "ISAMREPR.EXE", "ISAMPACK.EXE", "kav.bak", "tax.bak"},
       {{"KAV.DBZ"}}},
      {KAVGEN_PATH, "kavgen", {"ZCT1.DAT", "ZCT8.DAT", "KAV.DBZ"}, {{"ZCT1.DAT"}}},
      {REPAIR_TOOL_PATH, "ISAMREPR.EXE", {"FILE"}, {{}, {"KAV.DBZ", "TAX.DBZ"}}},
      {PACK_TOOL_PATH, "ISAMPACK.EXE", {"FILE", "kav.bak"}, {{}, {"KAV.DBZ", "TAX.DBZ"}}},
  };
  return list;
}

// Command lines wrong for every program.
const std::vector<std::vector<std::string>> kWrongForAll = {
    {"-h"}, {"--HELP"}, {"--help", "--version"}, {"--version", "x"}, {"--bogus"}, {"-"}, {""}};

bool directory_empty(const TempDir& dir) {
  return std::filesystem::is_empty(dir.path());
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += "[" + arg + "]";
  return text;
}

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutput) {
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    const RunResult run = run_redirected({program.path, {"--help"}, dir.path(), {}}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(std::string("Usage: ") + program.name, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Exit status"), std::string::npos) << run.out;
    for (const std::string& file : program.files)
      EXPECT_NE(run.out.find(file), std::string::npos) << file << " in\n" << run.out;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_TRUE(directory_empty(dir));
  }
}

TEST(CommandLine, VersionPrintsNameAndVersion) {
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    const RunResult run = run_redirected({program.path, {"--version"}, dir.path(), {}}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(program.name) + " " + KAV_VERSION + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(directory_empty(dir));
  }
}

TEST(CommandLine, WrongArgumentsPrintTheUsageOnStandardErrorWithStatusTwo) {
  for (const Program& program : programs()) {
    TempDir dir;
    const std::string usage = run_redirected({program.path, {"--help"}, dir.path(), {}}, "").out;
    std::vector<std::vector<std::string>> wrong = kWrongForAll;
    wrong.insert(wrong.end(), program.wrong.begin(), program.wrong.end());
    for (const auto& args : wrong) {
      SCOPED_TRACE(std::string(program.name) + " " + joined(args));
      // Replies on standard input too: a program that wrongly went on would act on them.
      const RunResult run = run_redirected({program.path, args, dir.path(), {}}, "YES\n2\n\nQ\n");
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, usage);
      EXPECT_TRUE(directory_empty(dir));
    }
  }
}

TEST(CommandLine, WithoutArgumentsTheProgramsDoTheirJob) {
  TempDir dir;
  const RunResult utility = run_redirected({KAVUTIL_PATH, {}, dir.path(), {}}, "");
  EXPECT_EQ(utility.status, 0);
  EXPECT_EQ(utility.out, "KAV.DBZ can not be located.\n");

  // A declined confirmation ends kavgen normally without touching anything.
  const RunResult generator = run_redirected({KAVGEN_PATH, {}, dir.path(), {}}, "no\n");
  EXPECT_EQ(generator.status, 0);
  EXPECT_NE(generator.out.find("Type YES in capital letters to run this program. "),
            std::string::npos)
      << generator.out;
  EXPECT_TRUE(directory_empty(dir));
}

}  // namespace
