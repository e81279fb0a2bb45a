// Progress costs what the reader sees: redirected, a line at each step and the rest at the end;
// on a terminal, the rows as they stand at each flush.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

using namespace kav::console;
namespace {

// "Count N" on row 3 and "Step S" on row 5.
class Counter : public ProgressRows {
 public:
  int count = 0;
  int step = 0;
  mutable int asked = 0;
  void current(std::vector<ProgressRow>& rows) const override {
    ++asked;
    rows = {{3, 5, "Count " + std::to_string(count)}, {5, 50, "Step " + std::to_string(step)}};
  }
};

// The numbers of the "Count N" texts in the order they were sent.
std::vector<int> counts_sent(const std::string& text) {
  std::vector<int> counts;
  const std::string part = "Count ";
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    counts.push_back(std::atoi(text.c_str() + at + part.size()));
  return counts;
}

struct RedirectedCase {
  const char* what;
  bool stepped;
  std::string expected;
};

TEST(Progress, RedirectedOutputGetsEachStepOnceAndTheEnd) {
  const RedirectedCase cases[] = {
      {"steps", true,
       "Count 1\nStep 0\nCount 4\nStep 1\nCount 7\nStep 2\nCount 9\nStep 2\nafter\n"},
      {"no steps", false, "Count 9\nStep 2\nafter\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    {
      Console console(in, out, Encoding::bytes);
      Counter counter;
      {
        const ProgressScope scope(console);
        for (counter.count = 1; counter.count <= 9; ++counter.count) {
          counter.step = (counter.count - 1) / 3;
          console.show_progress(counter, c.stepped ? counter.step : kNoStep);
        }
        --counter.count;
      }
      console.print_line("after");
      // The text of a report not printed is never made.
      EXPECT_EQ(counter.asked, c.stepped ? 4 : 1);
    }
    close(in);
    close(out);
    EXPECT_EQ(read_file(dir.file("out")), c.expected);
  }
}

// What the terminal got so far, read from the pseudo-terminal's other side.
std::string drain(int master) {
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  return got;
}

TEST(Progress, ATerminalGetsTheRowsAsTheyStandAtEachFlush) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  const int in = open("/dev/null", O_RDONLY);
  constexpr int kReports = 20000;
  std::string sent;
  {
    Console console(in, terminal, Encoding::bytes);
    Counter counter;
    console.flush();
    drain(master);
    {
      const ProgressScope scope(console);
      for (counter.count = 1; counter.count <= kReports; ++counter.count) {
        console.show_progress(counter);
        console.check_break();
        if (counter.count % 1000 == 0) sent += drain(master);
      }
      --counter.count;
    }
    console.print("after");
    console.flush();
    sent += drain(master);
  }
  sent += drain(master);
  close(in);
  close(terminal);
  close(master);
  // The last count at its place, then what followed; the counts that went out rise, and a count
  // replaced before a flush never went out, so fewer were sent than reported.
  const std::string last = "\x1b[3;5HCount " + std::to_string(kReports) + "\r\n";
  EXPECT_NE(sent.find(last + "\x1b[5;50HStep 0\r\nafter"), std::string::npos) << sent;
  const std::vector<int> counts = counts_sent(sent);
  ASSERT_FALSE(counts.empty());
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_EQ(counts.back(), kReports);
  EXPECT_LT(counts.size(), static_cast<std::size_t>(kReports));
}

}  // namespace
}  // namespace kav::test
