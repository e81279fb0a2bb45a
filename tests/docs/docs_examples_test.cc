// Every shell example of the docs and the man pages, run as a reader would run it: in order, on
// a copy of the demo folder of scripts/demo, with the repository's docs/examples and
// data/examples beside it, under a clock held at the day the docs assume. The output a page
// shows is compared; every other example must end as the table below says (status 0 unless
// listed), and an undo takes back only a batch the page's own examples made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/docs/doc_examples.h"
#include "tests/harness/case_names.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kav::test::RunResult;
using kav::test::TempDir;
using kav::test::docs::Example;

// The day the docs' examples assume (docs/dated-changes.md says so): the demo folder is made in
// its morning and the examples run at noon, in UTC.
constexpr const char kDemoMade[] = "2027-01-04 08:00:00";
constexpr const char kExamplesRun[] = "2027-01-04 12:00:00";

// The examples that end with another status than 0, by page and command as the page writes it
// (without its comment).
const std::map<std::pair<std::string, std::string>, int> kStatuses = {
    {{"interchange.md", "kavrate import ../data/examples/CA-2026-12.csv --dry-run"}, 3},
    {{"interchange.md", "kavrate import ../data/examples/CA-2026-12.csv"}, 3},
    {{"interchange.md", "kavrate import ../data/examples/magento-CT.csv --dry-run"}, 3},
    {{"interchange.md", "kavrate export --state WY"}, 3},
    {{"rate-keeping.md", "kavrate import ../data/examples/CA-2026-12.csv --dry-run"}, 3},
};

std::vector<std::string> pages() {
  std::vector<std::string> names;
  for (const auto& folder : {fs::path(DOCS_DIR), fs::path(DOCS_DIR) / "man"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const auto name = entry.path().filename().string();
      if (name.ends_with(".md") || name.ends_with(".1"))
        names.push_back(folder == fs::path(DOCS_DIR) ? name : "man/" + name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Example> examples_of(const std::string& page) {
  return kav::test::docs::page_examples(page,
                                        kav::test::read_file(std::string(DOCS_DIR) + "/" + page));
}

// The output's lines without their trailing blanks, and without the empty lines at its end.
std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(" \t\r") + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Whether the lines are those shown, where a shown "..." stands for any number of lines.
bool shows(const std::vector<std::string>& shown, std::size_t s,
           const std::vector<std::string>& lines, std::size_t l) {
  if (s == shown.size()) return l == lines.size();
  if (shown[s] == "...") {
    for (std::size_t skip = l; skip <= lines.size(); ++skip) {
      if (shows(shown, s + 1, lines, skip)) return true;
    }
    return false;
  }
  return l < lines.size() && lines[l] == shown[s] && shows(shown, s + 1, lines, l + 1);
}

// The command without the comment after it (no example quotes a "#").
std::string without_comment(const std::string& command) {
  const std::size_t comment = command.find(" #");
  const std::string text = command.substr(0, comment);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The batch a kavrate undo names, or 0 for a command that is no undo.
long undone_batch(const std::string& command) {
  if (!command.starts_with("kavrate ")) return 0;
  std::istringstream words(without_comment(command));
  for (std::string word; words >> word;) {
    std::string batch;
    if (word == "undo" && words >> batch && !batch.empty() &&
        batch.find_first_not_of("0123456789") == std::string::npos)
      return std::stol(batch);
  }
  return 0;
}

long last_batch(const std::string& folder) {
  return std::stol(
      kav::test::SqlFile(folder + "/TAX.DBZ").value("SELECT coalesce(max(id), 0) FROM TAXbatch"));
}

std::string folder_of(const std::string& program) {
  return fs::path(program).parent_path().string();
}

class DocsExamplesTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    demo_.make(kav::test::demofiles::read_state_rates(STATE_RATES_CSV),
               kav::test::held_clock(kDemoMade, {"TZ=UTC0"}));
  }
  static void TearDownTestSuite() { demo_.drop(); }

  // The repository's layout as a reader has it after scripts/demo: the demo folder, with
  // docs/examples and data/examples beside it.
  void SetUp() override {
    demo_dir_ = root_.path() + "/demo";
    fs::create_directories(demo_dir_);
    demo_.copy_to(demo_dir_);
    fs::create_directories(root_.path() + "/docs");
    fs::create_directories(root_.path() + "/data");
    fs::copy(fs::path(DOCS_DIR) / "examples", root_.path() + "/docs/examples",
             fs::copy_options::recursive);
    fs::copy(fs::path(DATA_EXAMPLES_DIR), root_.path() + "/data/examples",
             fs::copy_options::recursive);
  }

  // The command as the shell runs it in the demo folder with the programs on its path, its
  // standard error joined to its output as a terminal shows them.
  RunResult run(const std::string& command) {
    const std::string path = folder_of(KAVRATE_PATH) + ":" + folder_of(KAVUTIL_PATH) + ":" +
                             folder_of(SQLITE3_PATH) + ":/usr/bin:/bin";
    return kav::test::run_redirected(
        {"/bin/sh",
         {"-c", "{ " + command + "\n} 2>&1"},
         demo_dir_,
         kav::test::held_clock(kExamplesRun, {"TZ=UTC0", "PATH=" + path})},
        "", kav::test::milliseconds{120000});
  }

  static kav::test::demofiles::SuiteDatabases demo_;
  TempDir root_;
  std::string demo_dir_;
};

kav::test::demofiles::SuiteDatabases DocsExamplesTest::demo_;

TEST_P(DocsExamplesTest, RunAsThePageShowsThem) {
  const std::string page = GetParam();
  const long demo_batches = last_batch(demo_dir_);
  for (const Example& example : examples_of(page)) {
    SCOPED_TRACE(page + ":" + std::to_string(example.line) + ": " + example.command);
    const long undone = undone_batch(example.command);
    if (undone != 0) {
      EXPECT_GT(undone, demo_batches) << "an undo of a batch the page's examples did not make";
    }
    const RunResult result = run(example.command);
    const auto status = kStatuses.find({page, without_comment(example.command)});
    EXPECT_EQ(result.status, status == kStatuses.end() ? 0 : status->second) << result.out;
    if (!example.shown) continue;
    const auto lines = lines_of(result.out);
    std::string actual = "$ " + example.command + "\n";
    for (const auto& line : lines) actual += line + "\n";
    EXPECT_TRUE(shows(*example.shown, 0, lines, 0))
        << "the page shows another output; what the command gives, as the page would show it:\n"
        << actual;
  }
}

// The pages that hold examples.
std::vector<std::string> pages_with_examples() {
  std::vector<std::string> names;
  for (const auto& page : pages()) {
    if (!examples_of(page).empty()) names.push_back(page);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Pages, DocsExamplesTest, ::testing::ValuesIn(pages_with_examples()),
                         [](const auto& info) { return kav::test::case_name(info.param); });

// The reading above finds what the pages hold: the pages that show commands, the transcripts
// among them, and every status the table expects belongs to an example still in the docs.
TEST(DocsExamples, EveryPageOfCommandsAndEveryListedStatusIsFound) {
  std::map<std::string, std::size_t> commands;
  std::size_t shown = 0;
  auto expected = kStatuses;
  for (const auto& page : pages()) {
    for (const Example& example : examples_of(page)) {
      ++commands[page];
      shown += example.shown ? 1 : 0;
      expected.erase({page, without_comment(example.command)});
    }
  }
  for (const auto* page : {"dated-changes.md", "interchange.md", "operator-guide.md",
                           "rate-keeping.md", "scripted-use.md", "man/kavrate.1"}) {
    EXPECT_GE(commands[page], 2u) << page;
  }
  EXPECT_GE(shown, 5u);
  for (const auto& [command, status] : expected) {
    ADD_FAILURE() << command.first << ": " << command.second << " is no example of the page";
  }
}

}  // namespace
