#include "console/error_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "common/failure.h"
#include "common/standard_output.h"
#include "console/console.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

using namespace kav::console;
namespace {

struct Outcome {
  int status;
  int closes;
  std::string transcript;
};

// Runs a body in a console with redirected input and output; close_all counts its calls and
// fails when asked to.
Outcome run(const std::function<int()>& body, bool close_fails = false) {
  kav::test::TempDir dir;
  const int in_fd = open("/dev/null", O_RDONLY);
  const int out_fd = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome outcome{0, 0, {}};
  {
    Console console(in_fd, out_fd, Encoding::bytes);
    outcome.status = run_program(
        "kavutil", console,
        [&] {
          ++outcome.closes;
          if (close_fails) throw Failure("Disk full");
        },
        body);
  }
  close(in_fd);
  close(out_fd);
  outcome.transcript = kav::test::read_file(dir.file("out"));
  return outcome;
}

TEST(RunProgram, NormalEndKeepsTheBodysStatus) {
  for (int status : {0, 3}) {
    const Outcome outcome = run([&] { return status; });
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.closes, 0);  // the body closes on a normal end
    EXPECT_EQ(outcome.transcript, "");
  }
}

TEST(RunProgram, FailureReport) {
  const Failure failure("Database needs repair");
  const Outcome outcome = run([&]() -> int { throw failure; });
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.closes, 1);
  EXPECT_EQ(outcome.transcript,
            "\nDatabase needs repair in module kavutil at address " + failure.location() + "\n");
}

TEST(RunProgram, OtherExceptionsHaveNoLocation) {
  struct Case {
    std::function<int()> body;
    std::string message;
  } cases[] = {
      {[]() -> int { throw std::bad_alloc(); }, "Out of memory"},
      {[]() -> int { throw std::runtime_error("disk I/O error"); }, "disk I/O error"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.body);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.closes, 1);
    EXPECT_EQ(outcome.transcript, "\n" + c.message + " in module kavutil at address 0000:0000\n");
  }
}

TEST(RunProgram, BreakAndExhaustedInputEndWithStatusZero) {
  const Outcome broken = run([]() -> int { throw BreakRequest{}; });
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.closes, 1);
  EXPECT_EQ(broken.transcript, "*Break*");

  const Outcome exhausted = run([]() -> int { throw InputExhausted{}; });
  EXPECT_EQ(exhausted.status, 0);
  EXPECT_EQ(exhausted.closes, 1);
  EXPECT_EQ(exhausted.transcript, "");
}

TEST(RunProgram, AFailingCloseIsReportedAndFails) {
  const Failure failure("Illegal function call");
  const Outcome failed = run([&]() -> int { throw failure; }, true);
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.closes, 1);
  EXPECT_TRUE(failed.transcript.starts_with(
      "\nIllegal function call in module kavutil at address " + failure.location() + "\n"))
      << failed.transcript;
  EXPECT_NE(failed.transcript.find("\nDisk full in module kavutil at address "), std::string::npos)
      << failed.transcript;

  for (const std::function<int()>& body :
       {std::function<int()>([]() -> int { throw BreakRequest{}; }),
        std::function<int()>([]() -> int { throw InputExhausted{}; })}) {
    const Outcome outcome = run(body, true);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_NE(outcome.transcript.find("Disk full in module kavutil at address "), std::string::npos)
        << outcome.transcript;
  }
}

// Output into a pipe whose reader has gone ends the run as failed whatever its own status, and
// standard error says so, after the failure reports the output could not carry.
TEST(RunProgram, LostOutputFailsTheRunAndIsSaidOnStandardError) {
  kav::fail_writes_to_closed_pipes();
  const Failure failure("Database needs repair");
  struct Case {
    std::string name;
    std::function<int()> body;
    std::string reported;
  } cases[] = {
      {"normal end", [] { return 0; }, ""},
      {"exhausted input", []() -> int { throw InputExhausted{}; }, ""},
      {"failure", [&]() -> int { throw failure; },
       "Database needs repair in module kavutil at address " + failure.location() + "\n"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const int in_fd = open("/dev/null", O_RDONLY);
    int status = 0;
    ::testing::internal::CaptureStderr();
    {
      Console console(in_fd, fds[1], Encoding::bytes);
      status = run_program(
          "kavutil", console, [] {},
          [&] {
            console.print_line("a report line");
            return c.body();
          });
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    close(in_fd);
    close(fds[1]);
    EXPECT_EQ(status, 255) << c.name;
    EXPECT_EQ(err, c.reported + "kavutil: standard output could not be written: Broken pipe\n")
        << c.name;
  }
}

}  // namespace
}  // namespace kav::test
