// The worked example of docs/scripted-use.md: its file of replies run through kavutil on
// redirected input against a small database of the sample's California and Illinois lines,
// the tax records it changes, the transcript the guide shows, and the exit statuses it lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_value.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::test::read_file;
using kav::test::run_redirected;
using kav::test::RunResult;
using kav::test::SqlFile;
using kav::test::TempDir;

const std::string kDocs = std::string(SAMPLE_DATA_DIR) + "/../../docs";

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\x1a' || line.back() == ' '))
      line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

// The sample's lines of zip codes 90000-91999 in California and 60000-60999 in Illinois:
// Los Angeles County with Beverly Hills, its neighbours, Cook County and its neighbours.
std::string sample_subset() {
  std::string subset;
  for (char n = '1'; n <= '8'; ++n) {
    for (const std::string& line :
         lines_of(read_file(std::string(SAMPLE_DATA_DIR) + "/ZCT" + n + ".DAT"))) {
      if (line.size() < 9) continue;
      const std::string_view state = std::string_view(line).substr(5, 4);
      if ((state == "|CA|" && (line.starts_with("90") || line.starts_with("91"))) ||
          (state == "|IL|" && line.starts_with("60")))
        subset += line + "\r\n";
    }
  }
  return subset;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string rate_text(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", rate);
  return text;
}

using Rates = std::map<std::string, std::string>;

Rates tax_rates(const TempDir& dir) {
  SqlFile tax(dir.file("TAX.DBZ"));
  Rates rates;
  for (const auto& row : tax.rows("SELECT ZipCode, TaxNum FROM TAXinfo")) rates[row[0]] = row[1];
  return rates;
}

class ScriptedUse : public testing::Test {
 protected:
  void SetUp() override {
    kav::test::write_file(dir_.file("ZCT1.DAT"), sample_subset());
    for (char n = '2'; n <= '8'; ++n)
      kav::test::write_file(dir_.file(std::string("ZCT") + n + ".DAT"), "");
    kav::test::demofiles::make_demo_databases(dir_.path(), {{"CA", "8.25"}, {"IL", "6.25"}});
    example_ = read_file(kDocs + "/examples/changes.txt");
  }

  RunResult run_kavutil(const std::string& replies) {
    return run_redirected({KAVUTIL_PATH, {}, dir_.path(), {}}, replies,
                          kav::test::milliseconds{60000});
  }

  TempDir dir_;
  std::string example_;
};

TEST_F(ScriptedUse, TheExampleChangesWhatItSaysAndNothingElse) {
  const Rates before = tax_rates(dir_);
  // One Cook County zip code at another rate: the change at an existing rate leaves it alone.
  SqlFile locations(dir_.file("KAV.DBZ"));
  const std::string cook_zip =
      locations.rows("SELECT min(ZipCode) FROM KAVinfo WHERE State = 'IL' AND County = 'Cook'")
          .at(0)
          .at(0);
  {
    SqlFile tax(dir_.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite);
    tax.rows("UPDATE TAXinfo SET TaxNum = '7.0000' WHERE ZipCode = ?1", {cook_zip});
  }
  Rates expected = tax_rates(dir_);
  ASSERT_EQ(expected.size(), before.size());

  // What the guide says the three changes do, applied in the file's order.
  std::map<std::string, std::vector<std::vector<std::string>>> places;
  for (auto& row : locations.rows("SELECT ZipCode, State, City, County FROM KAVinfo"))
    places[row[0]].push_back({upper(row[1]), upper(row[2]), upper(row[3])});
  const auto any_place = [&](const std::string& zip, const std::string& state, int field,
                             const std::string& name) {
    for (const auto& place : places[zip])
      if (place[0] == state && place[field] == name) return true;
    return false;
  };
  int counted[3] = {0, 0, 0};
  for (auto& [zip, rate] : expected) {
    if (any_place(zip, "CA", 2, "LOS ANGELES")) {
      rate = rate_text(kav::numeric_value(rate) + 0.25);
      ++counted[0];
    }
    if (any_place(zip, "CA", 1, "BEVERLY HILLS")) {
      rate = "9.5000";
      ++counted[1];
    }
    if (any_place(zip, "IL", 2, "COOK") && rate == "6.2500") {
      rate = "10.2500";
      ++counted[2];
    }
  }
  for (const int count : counted) EXPECT_GT(count, 0);

  const RunResult run = run_kavutil(example_);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tax_rates(dir_), expected);
  EXPECT_EQ(tax_rates(dir_).at(cook_zip), "7.0000");

  // Each pass shows its count once, at its end: the number of zip codes it wrote.
  std::vector<std::vector<int>> passes;
  for (const std::string& line : lines_of(run.out)) {
    if (line.starts_with("Perform Update?  ")) passes.emplace_back();
    if (line.starts_with("Updated:  ")) passes.back().push_back(std::stoi(line.substr(10)));
  }
  EXPECT_EQ(passes, (std::vector<std::vector<int>>{{counted[0]}, {counted[1]}, {counted[2]}}));
}

// The transcript in the guide is the start of the real output, line for line (trailing blanks
// aside, which editors drop).
TEST_F(ScriptedUse, TheGuideShowsTheRealTranscript) {
  const std::string guide = read_file(kDocs + "/scripted-use.md");
  const std::string marker =
      "<!-- transcript: the start of kavutil < docs/examples/changes.txt -->";
  const std::size_t at = guide.find(marker);
  ASSERT_NE(at, std::string::npos);
  const std::size_t open = guide.find("```text\n", at);
  const std::size_t close = guide.find("\n```", open + 8);
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  const std::vector<std::string> shown = lines_of(guide.substr(open + 8, close - open - 8));
  ASSERT_GT(shown.size(), 30u);

  const std::vector<std::string> real = lines_of(run_kavutil(example_).out);
  ASSERT_GE(real.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(real[i], shown[i]) << "line " << i + 1;
}

TEST_F(ScriptedUse, ExitStatusesAreTheOnesTheGuideLists) {
  const std::string first_pass_only = example_.substr(0, example_.find("\n2\n") + 1);
  struct Case {
    const char* what;
    std::string replies;
    bool without_tax_file;
    int status;
    std::string last_line_start;
  };
  const Case cases[] = {
      {"the whole example", example_, false, 0, "Please enter your selection:  Q"},
      {"replies end at a question", first_pass_only, false, 255,
       "Input past end of file in module kavutil at address "},
      {"replies end at a key wait", "2\n", false, 0, "Task Completed ... Press any key"},
      {"a database file missing", example_, true, 0, "TAX.DBZ can not be located."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rates before = tax_rates(dir_);
    if (c.without_tax_file) std::rename(dir_.file("TAX.DBZ").c_str(), dir_.file("TAX.OLD").c_str());
    const RunResult run = run_kavutil(c.replies);
    if (c.without_tax_file) std::rename(dir_.file("TAX.OLD").c_str(), dir_.file("TAX.DBZ").c_str());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(c.last_line_start)) << lines.back();
    if (c.status == 255) {
      // The pass finished before the failure stays written.
      EXPECT_NE(tax_rates(dir_), before);
    }
  }
}

}  // namespace
