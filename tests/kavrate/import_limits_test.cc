// kavrate import on input of any size: a field or a line over its limit is a refused row with
// its line, a file that is not text is refused at its first NUL byte however much follows (a
// sparse file of gigabytes, a FIFO fed without end), and the reading shows its progress on a
// terminal while it runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/demo_files.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/screen.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string kHeader = "zip,state,city,county,rate\n";
const std::string kRow = "06001,CT,Avon,Hartford,6.35\n";

// The FIFO opened for writing once its reader has opened it; -1 when no reader came in time or
// when stop was set. Opened without waiting, so a reader that never comes cannot hold the test.
int open_for_writing(const std::string& path, const std::atomic<bool>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + kav::test::kKavrateTimeout;
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// A FIFO of the test's folder, written by a thread of the test until the reader goes away or
// the test ends.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string head, char fill)
      : path_(path), head_(std::move(head)), fill_(fill) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    thread_ = std::thread([this] { write_all(); });
  }
  ~FifoWriter() {
    stop_ = true;
    thread_.join();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  // Bytes the reader took.
  std::uint64_t written() const { return written_; }

 private:
  void write_all() {
    // A write after the reader has gone fails with EPIPE instead of ending the test program.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = open_for_writing(path_, stop_);
    if (fd < 0) return;
    const std::string block(1 << 16, fill_);
    std::string_view pending = head_;
    while (!stop_) {
      if (pending.empty()) pending = block;
      const ssize_t n = ::write(fd, pending.data(), pending.size());
      if (n > 0) {
        written_ += static_cast<std::uint64_t>(n);
        pending.remove_prefix(static_cast<std::size_t>(n));
      } else if (errno == EAGAIN) {
        std::this_thread::sleep_for(1ms);
      } else if (errno != EINTR) {
        break;
      }
    }
    ::close(fd);
  }

  std::string path_;
  std::string head_;
  char fill_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> written_{0};
  std::thread thread_;
};

class ImportLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { databases_.make({{"CT", "6.35"}}); }
  static void TearDownTestSuite() { databases_.drop(); }
  void SetUp() override { databases_.copy_to(dir_); }

  RunResult kavrate(std::vector<std::string> args) {
    return kav::test::run_kavrate(dir_, std::move(args));
  }
  // The import's findings as "line check: detail" and its notes.
  json import_json(std::vector<std::string> args, int status) {
    args.insert(args.begin(), {"--format", "json", "import"});
    const RunResult run = kavrate(args);
    EXPECT_EQ(run.status, status) << run.err;
    return json::parse(run.out);
  }
  std::string file(const std::string& name, const std::string& text) {
    kav::test::write_file(dir_.file(name), text);
    return name;
  }
  std::string tax_bytes() { return kav::test::read_file(dir_.file("TAX.DBZ")); }

  static kav::test::demofiles::SuiteDatabases databases_;
  TempDir dir_;
};

kav::test::demofiles::SuiteDatabases ImportLimitsTest::databases_;

std::vector<std::string> findings_of(const json& report) {
  std::vector<std::string> findings;
  for (const auto& row : report["findings"])
    findings.push_back((row["line"].is_null() ? std::string("-")
                                              : std::to_string(row["line"].get<std::int64_t>())) +
                       " " + row["check"].get<std::string>() + ": " +
                       row["detail"].get<std::string>());
  return findings;
}

std::string last_note(const json& report) {
  return report["notes"].back().get<std::string>();
}

// A city of the given length on line 3, between two rows that read.
std::string file_with_city(std::size_t length) {
  return kHeader + kRow + "06002,CT," + std::string(length, 'c') + ",Hartford,6.35\n" +
         "06006,CT,Avon,Hartford,6.35\n";
}

TEST_F(ImportLimitsTest, FieldsAtTheirLimitReadAndLongerOnesRefusedWithTheirLine) {
  struct Case {
    std::size_t city;
    std::string finding;  // empty when the row reads
  };
  const Case cases[] = {{4 * 1024, ""},
                        {4 * 1024 + 1, "3 refused: field 3 is longer than 4 KB"},
                        {60 * 1024, "3 refused: field 3 is longer than 4 KB"},
                        {64 * 1024, "3 refused: the line is longer than 64 KB"},
                        {16 * 1024 * 1024, "3 refused: the line is longer than 64 KB"}};
  const std::string before = tax_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city);
    const std::string name = file("rates.csv", file_with_city(c.city));
    const json report = import_json({"--dry-run", name}, c.finding.empty() ? 0 : 1);
    const auto findings = findings_of(report);
    if (c.finding.empty()) {
      EXPECT_EQ(findings, std::vector<std::string>{});
    } else {
      EXPECT_EQ(findings, std::vector<std::string>{c.finding});
      EXPECT_EQ(last_note(report),
                "1 row refused: nothing imported (--skip-bad-rows imports the other rows)");
    }
    EXPECT_EQ(tax_bytes(), before);
  }
}

// The usual rules hold for a refused long line: the other rows are imported when asked.
TEST_F(ImportLimitsTest, SixteenMegabyteFieldSkippedLeavesTheOtherRows) {
  const json report =
      import_json({"--skip-bad-rows", file("rates.csv", file_with_city(16 * 1024 * 1024))}, 0);
  EXPECT_EQ(findings_of(report),
            std::vector<std::string>{"3 refused: the line is longer than 64 KB"});
  // Each finding is a note too, ahead of the summary.
  EXPECT_EQ(report["notes"][0], "line 3: refused: the line is longer than 64 KB");
  EXPECT_EQ(report["notes"][1], "3 rows read (csv): 0 zip codes changed, 2 unchanged, 0 added");
}

// A file that is not text is refused at its first NUL byte, however large it is: a sparse
// file of 2 GB, UTF-16 text. Only a whole file is ever imported, --skip-bad-rows or not.
TEST_F(ImportLimitsTest, FilesThatAreNotTextAreRefusedAtTheirFirstNul) {
  struct Case {
    std::string name;
    std::string head;
    std::string message;  // a file refused before its rows; else the last note
    std::vector<std::string> findings;
  };
  const std::string utf16 = std::string("\xFF\xFEz\0i\0p\0,\0", 10);
  const std::vector<Case> cases = {
      {"all NUL",
       "",
       "kavrate import: rates.csv: The file is not text: line 1 holds a NUL byte\n",
       {}},
      {"UTF-16",
       utf16,
       "kavrate import: rates.csv: The file is not text: line 1 holds a NUL byte\n",
       {}},
      {"NUL after rows",
       kHeader + kRow + "06002,CT,",
       "1 row refused: nothing imported, the file is not text from line 3 on",
       {"3 refused: the line holds a NUL byte, which text never does: the file is read no "
        "further"}}};
  const std::string before = tax_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file("rates.csv", c.head);
    std::filesystem::resize_file(dir_.file("rates.csv"), 2ull << 30);
    for (const bool skip : {false, true}) {
      std::vector<std::string> args = {"--format", "json", "import", "rates.csv"};
      if (skip) args.push_back("--skip-bad-rows");
      const RunResult run = kavrate(args);
      EXPECT_EQ(run.status, 1) << run.err;
      if (c.findings.empty()) {
        EXPECT_EQ(run.err, c.message);
      } else {
        const json report = json::parse(run.out);
        EXPECT_EQ(findings_of(report), c.findings);
        EXPECT_EQ(last_note(report), c.message);
      }
    }
    EXPECT_EQ(tax_bytes(), before);
  }
}

// A FIFO that never ends: a writer sends NUL bytes for as long as someone reads.
TEST_F(ImportLimitsTest, EndlessStreamOfNulBytesIsRefusedQuickly) {
  FifoWriter writer(dir_.file("feed"), kHeader + kRow, '\0');
  const json report = import_json({"feed"}, 1);
  EXPECT_EQ(findings_of(report),
            std::vector<std::string>{"3 refused: the line holds a NUL byte, which text never "
                                     "does: the file is read no further"});
  EXPECT_EQ(last_note(report),
            "1 row refused: nothing imported, the file is not text from line 3 on");
  // Read no further than the first blocks the pipe held.
  EXPECT_LT(writer.written(), 1u << 20);
}

// On a terminal the reading shows how far it has come while it runs: a FIFO kept open after
// a megabyte shows it before its end comes.
TEST_F(ImportLimitsTest, ProgressShowsWhileTheFileIsRead) {
  std::string rows;
  while (rows.size() < (3u << 20) / 2) rows += kRow;
  const std::string fifo = dir_.file("feed");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  kav::test::Screen screen({KAVRATE_PATH, {"import", "--dry-run", "feed"}, dir_.path(), {}}, 25,
                           120);
  const std::atomic<bool> never{false};
  const int fd = open_for_writing(fifo, never);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
  const std::string text = kHeader + rows;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
  screen.wait_for_text("Reading feed 1 MB");
  ::close(fd);
  screen.wait_for_text("dry run, nothing written");
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(screen.screen_text().find("Reading feed"), std::string::npos);
}

}  // namespace
