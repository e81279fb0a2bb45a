// Breaks at every moment: a SIGINT while a program waits at any prompt or key wait (on pipes
// and in a pseudo-terminal), with a reply or the end of input right behind it, and while the
// generator loads and builds its indexes, the utility rebuilds its indexes or runs a pass.
// Every break ends with "*Break*" and status 0, no reply is acted on after it, and the files
// hold what they held before or a whole unit of work.
//
// KAV_BREAK_MOMENTS=N asks for N breaks at moments spread evenly over each long run (4 by
// default).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.h"
#include "tests/harness/run_checks.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::build_files_left;
using kav::test::ChildOptions;
using kav::test::ChildProcess;
using kav::test::env_number;
using kav::test::milliseconds;
using kav::test::read_file;
using kav::test::SqlFile;
using kav::test::tax_rows;
using kav::test::TempDir;

using Clock = std::chrono::steady_clock;

constexpr int kLines = 3'000;
constexpr int kLongLines = 120'000;
constexpr milliseconds kLongTimeout{300'000};

ChildOptions piped(const std::string& program, const std::string& directory, std::string input) {
  ChildOptions options = kav::test::utf8_run(program, directory, std::move(input));
  options.keep_input_open = true;
  return options;
}

// ---- Every prompt and key wait of the utility.

struct WaitCase {
  const char* name;
  std::string replies;    // up to the wait
  std::string shown;      // the wait's prompt, as the transcript ends while it waits
  std::string acting;     // a reply that would change something or move on
  bool rebuilds = false;  // the replies rebuild the indexes, which rewrites both files
};

const WaitCase kWaits[] = {
    {"MainMenu", "", "Please enter your selection:  ", "2\n"},
    {"RateMenu", "1\n", "Q.   Quit\n\nPlease enter your selection:  ", "1\n"},
    {"State", "1\n1\n", "Which State do you wish to change:  ", "TX\n"},
    {"City", "1\n2\nTX\n", "Which City do you wish to change :  ", "X\n"},
    {"County", "1\n3\nTX\n", "Which County do you wish to change :  ", "X\n"},
    {"ExistingRate", "1\n4\nTX\nX\n", "Change what existing tax rate      :  ", "1\n"},
    {"IsThisCorrect", "1\n1\nTX\n", "Is this correct?  ", "Y\n"},
    {"ChangeTo", "1\n1\nTX\nY\n", "Change to:  ", "+1\n"},
    {"Correct", "1\n1\nTX\nY\n+1\n", "Correct? ", "Y\n"},
    {"PerformUpdate", "1\n1\nTX\nY\n+1\nY\n", "Perform Update?  ", "Y\n"},
    {"RebuildKeyWait", "2\n", "Task Completed ... Press any key\n", "k", true},
    {"MissingToolKeyWait", "3\n", "repairs not possible.\n", "k"},
};

// What follows the SIGINT on the input.
enum class After { kNothing, kReply, kEndOfInput };

struct PipedCase {
  WaitCase wait;
  After after;
};

std::string after_name(After after) {
  switch (after) {
    case After::kNothing:
      return "Alone";
    case After::kReply:
      return "ThenReply";
    case After::kEndOfInput:
      return "ThenEndOfInput";
  }
  return {};
}

class BreakOnPipes : public testing::TestWithParam<PipedCase> {
 protected:
  static void SetUpTestSuite() {
    base_ = new TempDir;
    kav::test::write_location_database(base_->path(), kLines);
    kav::test::write_tax_database(base_->path(), kLines);
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }
  static TempDir* base_;
};
TempDir* BreakOnPipes::base_ = nullptr;

TEST_P(BreakOnPipes, EndsWithBreakAndNothingActedOn) {
  const auto& [wait, after] = GetParam();
  TempDir dir;
  kav::test::copy_databases(base_->path(), dir.path());
  const std::string location = read_file(dir.file("KAV.DBZ"));
  const std::string tax = read_file(dir.file("TAX.DBZ"));

  ChildProcess child(piped(KAVUTIL_PATH, dir.path(), wait.replies));
  ASSERT_TRUE(child.wait_for_output(wait.shown)) << child.output();
  ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
  if (after == After::kReply) child.write_input(wait.acting);
  if (after == After::kEndOfInput) child.close_input();
  EXPECT_EQ(child.wait(), 0) << child.output();
  const std::string out = child.output();
  EXPECT_TRUE(out.ends_with(wait.shown + "*Break*")) << out;
  if (wait.rebuilds) return;
  EXPECT_EQ(read_file(dir.file("KAV.DBZ")), location);
  EXPECT_EQ(read_file(dir.file("TAX.DBZ")), tax);
}

std::vector<PipedCase> piped_cases() {
  std::vector<PipedCase> cases;
  for (const WaitCase& wait : kWaits)
    for (After after : {After::kNothing, After::kReply, After::kEndOfInput})
      cases.push_back({wait, after});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryWait, BreakOnPipes, testing::ValuesIn(piped_cases()),
                         [](const testing::TestParamInfo<PipedCase>& info) {
                           return std::string(info.param.wait.name) + after_name(info.param.after);
                         });

// In a pseudo-terminal a SIGINT from outside (kill, a Ctrl+C that reaches the process group)
// while a reply or key is awaited ends the same way, with the key prompt of the break path.
class BreakInTerminal : public BreakOnPipes {};

// The first line of the wait's prompt that holds text, without its trailing blanks: the line
// that shows on the terminal once the wait is up and not before.
std::string prompt_line(const std::string& shown) {
  std::size_t at = 0;
  while (shown[at] == '\n') ++at;
  std::string line = shown.substr(at, shown.find('\n', at) - at);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

// The reply as typed on the terminal: Enter for the line end.
std::string typed(std::string reply) {
  if (reply.ends_with('\n')) reply.back() = '\r';
  return reply;
}

TEST_P(BreakInTerminal, EndsWithBreakAndTheKeyPrompt) {
  const auto& [wait, after] = GetParam();
  TempDir dir;
  kav::test::copy_databases(base_->path(), dir.path());
  const std::string location = read_file(dir.file("KAV.DBZ"));
  const std::string tax = read_file(dir.file("TAX.DBZ"));

  kav::test::Screen screen(kav::test::Launch{KAVUTIL_PATH, {}, dir.path(), {"LANG=C.UTF-8"}});
  screen.wait_for_text("Please enter your selection:");
  for (std::size_t at = 0, end; (end = wait.replies.find('\n', at)) != std::string::npos;
       at = end + 1) {
    screen.wait_settled();
    screen.type(wait.replies.substr(at, end - at) + "\r");
  }
  screen.wait_for_text(prompt_line(wait.shown));
  ASSERT_EQ(::kill(screen.pid(), SIGINT), 0);
  if (after == After::kReply) screen.type(typed(wait.acting));
  screen.wait_for_text("Press any key to return to system");
  screen.wait_settled();
  EXPECT_NE(screen.screen_text().find("*Break*"), std::string::npos) << screen.screen_text();
  screen.type("x");
  EXPECT_EQ(screen.wait_exit(), 0);
  if (wait.rebuilds) return;
  EXPECT_EQ(read_file(dir.file("KAV.DBZ")), location);
  EXPECT_EQ(read_file(dir.file("TAX.DBZ")), tax);
}

std::vector<PipedCase> terminal_cases() {
  std::vector<PipedCase> cases;
  for (const WaitCase& wait : kWaits)
    for (After after : {After::kNothing, After::kReply}) cases.push_back({wait, after});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryWait, BreakInTerminal, testing::ValuesIn(terminal_cases()),
                         [](const testing::TestParamInfo<PipedCase>& info) {
                           return std::string(info.param.wait.name) + after_name(info.param.after);
                         });

// ---- The generator.

// A folder with a generated source set and an old KAV.DBZ made from a small one.
struct GeneratorFolder {
  TempDir dir;
  std::string old_file;

  explicit GeneratorFolder(int lines) {
    kav::test::write_zct_set(dir.path(), 50);
    EXPECT_EQ(kav::test::run_to_end(kav::test::utf8_run(KAVGEN_PATH, dir.path(), "YES\n")).status,
              0);
    old_file = read_file(dir.file("KAV.DBZ"));
    kav::test::write_zct_set(dir.path(), lines);
  }

  void expect_old_file_kept(const std::string& out) const {
    EXPECT_NE(out.find("*Break*"), std::string::npos) << out;
    EXPECT_EQ(out.find("-- End --"), std::string::npos) << out;
    EXPECT_EQ(read_file(dir.file("KAV.DBZ")), old_file);
    EXPECT_FALSE(build_files_left(dir.path()));
  }
};

TEST(GeneratorBreak, AtTheConfirmation) {
  for (After after : {After::kNothing, After::kReply, After::kEndOfInput}) {
    SCOPED_TRACE(after_name(after));
    GeneratorFolder folder(kLines);
    ChildProcess child(piped(KAVGEN_PATH, folder.dir.path(), ""));
    ASSERT_TRUE(child.wait_for_output("Type YES in capital letters to run this program. "));
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    if (after == After::kReply) child.write_input("YES\n");
    if (after == After::kEndOfInput) child.close_input();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(child.output().ends_with("this program. *Break*")) << child.output();
    folder.expect_old_file_kept(child.output());
  }
}

// A break sent once a step's message is out is taken at the latest before the next step: the
// load, the flush and each of the first four index steps.
TEST(GeneratorBreak, DuringTheLoadAndEachIndexStep) {
  const char* moments[] = {"Processing:  ", "Flushing buffers", "Zip Index",
                           "State Index",   "State-City Index", "City Index"};
  for (const char* moment : moments) {
    SCOPED_TRACE(moment);
    GeneratorFolder folder(kLongLines);
    ChildProcess child(piped(KAVGEN_PATH, folder.dir.path(), "YES\n"));
    ASSERT_TRUE(child.wait_for_output(moment, kLongTimeout));
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    EXPECT_EQ(child.wait(kLongTimeout), 0);
    folder.expect_old_file_kept(child.output());
  }
}

// Breaks at spread moments of a whole run: each ends either as a break with the old file or as
// a complete run with the new one.
TEST(GeneratorBreak, AtSpreadMoments) {
  const int moments = env_number("KAV_BREAK_MOMENTS", 4);
  GeneratorFolder timing(kLongLines);
  const auto start = Clock::now();
  ASSERT_EQ(
      kav::test::run_to_end(kav::test::utf8_run(KAVGEN_PATH, timing.dir.path(), "YES\n")).status,
      0);
  const auto whole = Clock::now() - start;
  int breaks = 0;
  for (int i = 0; i < moments; ++i) {
    const auto delay = std::chrono::duration_cast<milliseconds>(whole * (i + 0.5) / moments);
    SCOPED_TRACE(delay.count());
    GeneratorFolder folder(kLongLines);
    ChildProcess child(piped(KAVGEN_PATH, folder.dir.path(), "YES\n"));
    ASSERT_TRUE(child.wait_for_output("Generating the Database"));
    std::this_thread::sleep_for(delay);
    ::kill(child.pid(), SIGINT);
    EXPECT_EQ(child.wait(kLongTimeout), 0);
    const std::string out = child.output();
    if (out.find("-- End --") == std::string::npos) {
      ++breaks;
      folder.expect_old_file_kept(out);
    } else {
      SqlFile file(folder.dir.file("KAV.DBZ"));
      EXPECT_EQ(file.integrity(), "ok");
      EXPECT_EQ(file.rows("SELECT count(*) FROM KAVinfo")[0][0], std::to_string(kLongLines));
      EXPECT_FALSE(build_files_left(folder.dir.path()));
    }
  }
  std::cout << "[ break    ] generator: " << breaks << " of " << moments << " runs broken"
            << std::endl;
}

// ---- The utility's long work.

// Every row as it was before the pass or as the whole pass leaves it: the break path keeps
// the records written before it, each of them whole.
bool whole_records(const std::map<std::string, std::string>& rows,
                   const std::map<std::string, std::string>& before,
                   const std::map<std::string, std::string>& after) {
  for (const auto& [id, row] : rows) {
    const auto old = before.find(id);
    const auto changed = after.find(id);
    const bool as_before = old != before.end() && old->second == row;
    const bool as_after = changed != after.end() && changed->second == row;
    if (!as_before && !as_after) return false;
  }
  return rows.size() >= before.size();
}

// The index rebuild and the whole-state pass, broken at spread moments: the rebuild leaves both
// index sets whole, the pass leaves every tax record as it was or as the whole pass leaves it.
TEST(UtilityBreak, RebuildAndPassAtSpreadMoments) {
  const int moments = env_number("KAV_BREAK_MOMENTS", 4);
  TempDir base;
  kav::test::write_location_database(base.path(), kLongLines);
  kav::test::write_tax_database(base.path(), kLongLines);
  const auto before = tax_rows(base.path());

  const std::string pass = "1\n1\nTX\nY\n+.5\nY\nY\n\n\n";
  TempDir uncut;
  kav::test::copy_databases(base.path(), uncut.path());
  auto start = Clock::now();
  ASSERT_EQ(kav::test::run_to_end(kav::test::utf8_run(KAVUTIL_PATH, uncut.path(), pass)).status, 0);
  const auto pass_time = Clock::now() - start;
  const auto after = tax_rows(uncut.path());
  start = Clock::now();
  ASSERT_EQ(kav::test::run_to_end(kav::test::utf8_run(KAVUTIL_PATH, uncut.path(), "2\nk\n")).status,
            0);
  const auto rebuild_time = Clock::now() - start;

  struct Work {
    const char* name;
    std::string input;
    std::string begun;
    Clock::duration length;
  };
  const Work works[] = {{"rebuild", "2\nk\n", "Dropping Current Indicies", rebuild_time},
                        {"pass", pass, "Perform Update?  ", pass_time}};
  for (const Work& work : works) {
    int breaks = 0;
    for (int i = 0; i < moments; ++i) {
      const auto delay = std::chrono::duration_cast<milliseconds>(work.length * i / moments);
      SCOPED_TRACE(std::string(work.name) + " " + std::to_string(delay.count()));
      TempDir dir;
      kav::test::copy_databases(base.path(), dir.path());
      ChildProcess child(piped(KAVUTIL_PATH, dir.path(), work.input));
      ASSERT_TRUE(child.wait_for_output(work.begun, kLongTimeout));
      std::this_thread::sleep_for(delay);
      ::kill(child.pid(), SIGINT);
      EXPECT_EQ(child.wait(kLongTimeout), 0) << child.output();
      if (child.output().find("*Break*") != std::string::npos) ++breaks;
      for (const char* name : {"KAV.DBZ", "TAX.DBZ"}) {
        SqlFile file(dir.file(name));
        EXPECT_EQ(file.integrity(), "ok") << name;
      }
      SqlFile location(dir.file("KAV.DBZ"));
      EXPECT_EQ(location.index_set("KAVinfo"), kav::test::expected_index_set(true));
      SqlFile tax(dir.file("TAX.DBZ"));
      EXPECT_EQ(tax.index_set("TAXinfo"), kav::test::expected_index_set(false));
      EXPECT_TRUE(whole_records(tax_rows(dir.path()), before, after)) << "a record half-written";
    }
    std::cout << "[ break    ] " << work.name << ": " << breaks << " of " << moments
              << " runs broken" << std::endl;
  }
}

}  // namespace
