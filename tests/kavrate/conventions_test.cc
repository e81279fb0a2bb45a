// kavrate's conventions, kept by running every command with a good, an empty, a malformed and a
// refused input, in text, CSV and JSON, against the table of its manual page: the status the
// table gives, rows alone on standard output, every note on standard error, exactly one JSON
// document holding the notes and the status, counts and ids as numbers, rates as exact texts,
// counts grouped in text alone, and nothing written by a run that does not end with 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kavrate/command.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/held_clock.h"
#include "tests/harness/redirected_run.h"
#include "tests/harness/screen.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/kavrate/kavrate_run.h"

namespace {

using kav::test::RunResult;
using kav::test::TempDir;
// Parsed in the order written, so that a row's columns are compared in their order.
using json = nlohmann::ordered_json;

enum Kind { kGood, kEmpty, kMalformed, kRefused };
constexpr std::array<const char*, 4> kKindNames = {"good", "empty", "malformed", "refused"};

using Args = std::vector<std::string>;

struct Input {
  Args args;
  std::vector<Args> before = {};  // runs made first, in the case's own folder
};

struct CommandCase {
  std::string command;
  std::array<Input, 4> inputs;  // by Kind
  // The good input's columns and JSON fields, as the table names them.
  std::vector<std::string> columns;
  std::vector<std::string> fields;
};

// The folder's change is batch 3 (the demo's two whole-state passes are 1 and 2, the second
// PR's), so batch 1 is held by it; its scheduled change is 1, for 2040-04-01.
const std::vector<CommandCase>& cases() {
  static const std::vector<CommandCase> all = {
      {"lookup",
       {{{{"lookup", "75001"}}, {{"lookup"}}, {{"lookup", "1500"}}, {{"lookup", "99999"}}}},
       {"zip", "state", "city", "county", "rate", "last_batch", "last_time", "source", "parts"},
       {}},
      {"preview",
       {{{{"preview", "state", "TX", "+1"}},
         {{"preview", "state", "ZZ", "+1"}},
         {{"preview", "state", "TX", "7,25"}},
         {{"preview", "state", "TX", "+15"}}}},
       {"zip", "state", "old_rate", "new_rate", "added", "shared"},
       {"count", "added"}},
      {"change",
       {{{{"change", "--yes", "state", "TX", "+1"}},
         {{"change", "--yes", "state", "ZZ", "+1"}},
         {{"change", "--yes", "state", "TX", "1e1"}},
         {{"change", "--yes", "state", "TX", "+15"}}}},
       {},
       {"batch", "changed", "added"}},
      {"history",
       {{{{"history"}},
         {{"history", "--zip", "99999"}},
         {{"history", "--zip", "1730"}},
         {{"history", "--batch", "3", "--limit", "2"}}}},
       {"batch", "time", "login", "program", "kind", "target", "change", "outcome", "count",
        "in_force"},
       {}},
      {"undo",
       {{{{"undo", "--yes", "3"}}, {{"undo", "999"}}, {{"undo", "abc"}}, {{"undo", "1"}}}},
       {"zip", "rate_now", "put_back"},
       {"batch", "restored", "removed", "added"}},
      {"schedule",
       {{{{"schedule", "--yes", "--effective", "2040-04-01", "state", "TX", "+1"}},
         {{"schedule", "--yes", "--effective", "2040-04-01", "state", "ZZ", "+1"}},
         {{"schedule", "--yes", "--effective", "2040-13-01", "state", "TX", "+1"}},
         {{"schedule", "--yes", "--effective", "2040-04-01", "state", "TX", "+15"}}}},
       {"id", "effective", "kind", "target", "change", "login", "time", "status", "batch"},
       {"id"}},
      {"pending",
       {{{{"pending"}},
         {{"pending"}, {{"cancel", "1"}}},
         {{"pending", "--all", "extra"}},
         {{"-C", "nowhere", "pending"}}}},
       {"id", "effective", "kind", "target", "change", "login", "time", "status", "batch"},
       {}},
      {"cancel",
       {{{{"cancel", "1"}},
         {{"cancel", "99"}},
         {{"cancel", "abc"}},
         {{"cancel", "1"}, {{"cancel", "1"}}}}},
       {},
       {"id"}},
      {"apply-due",
       {{{{"apply-due", "--dry-run", "--on", "2040-04-01"}},
         {{"apply-due"}},
         {{"apply-due", "--dry-run", "--on", "2040-02-30"}},
         {{"apply-due", "--on", "2040-04-01"}}}},
       {"id", "effective", "kind", "target", "change", "login", "time", "status", "batch"},
       {"due"}},
      {"import",
       {{{{"import", "--dry-run", "good.csv"}},
         {{"import", "missing.csv"}},
         {{"import", "--format", "nonsense", "good.csv"}},
         {{"import", "bad.csv"}}}},
       {"zip", "state", "old_rate", "new_rate", "shared"},
       {"batch", "read", "changed", "unchanged", "added", "refused", "findings"}},
      {"export",
       {{{{"export", "--output", "out.csv", "--state", "PR"}},
         {{"export", "--output", "out.csv", "--state", "ZZ"}},
         {{"export", "--output", "out.csv", "--state", "TEX"}},
         {{"export", "--output", "out.csv", "--state", "TX"},
          {{"change", "--yes", "--accept-review", "city", "TX", "Dallas", "-100"}}}}},
       {},
       {"written"}},
      {"report",
       {{{{"report", "--state", "TX"}},
         {{"report", "--state", "ZZ"}},
         {{"report", "--state", "TEX"}},
         {{"report", "--on", "2040-02-30"}}}},
       {"state", "county", "zips", "no_rate", "lowest", "median", "highest", "shared", "pending",
        "due"},
       {}},
      {"map",
       {{{{"map", "--state", "TX", "--output", "tx.svg"}},
         {{"map", "--state", "ZZ", "--output", "zz.svg"}},
         {{"map", "--state", "TEX", "--output", "tx.svg"}},
         {{"map", "--state", "TX", "--atlas", "none.json", "--output", "tx.svg"}}}},
       {"counties", "with_rate", "no_rate", "by_name", "unmatched"},
       {}},
  };
  return all;
}

// Commands that run until they are stopped, whose statuses their own tests keep
// (tests/kavrate/web_view_test.cc): the table has their row, this runner no cases.
const std::set<std::string> kUntilStopped = {"serve"};

// The manual page's text of a table cell as a person reads it: "\\-" a hyphen, "\\&" nothing.
std::string unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '&')) {
      if (text[++i] == '-') plain += '-';
      continue;
    }
    plain += text[i];
  }
  return plain;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "7.2500", "-96.0000": a rate as the tables store it.
bool is_rate_text(const std::string& text) {
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t point = text.find('.');
  if (point == std::string::npos || point == start || text.size() != point + 5) return false;
  for (std::size_t i = start; i < text.size(); ++i)
    if (i != point && !is_digit(text[i])) return false;
  return true;
}

// A count grouped for a person: a digit, a comma, three digits.
bool has_grouped_count(const std::string& text) {
  for (std::size_t i = 1; i + 3 < text.size(); ++i) {
    if (text[i] == ',' && is_digit(text[i - 1]) && is_digit(text[i + 1]) && is_digit(text[i + 2]) &&
        is_digit(text[i + 3]))
      return true;
  }
  return false;
}

struct Documented {
  std::array<int, 4> statuses;
  std::string text;  // inputs, rows and JSON fields
};

// The conventions table of docs/man/kavrate.1: "command|G E M R|T{", its text, "T}".
std::map<std::string, Documented> documented() {
  std::istringstream page(kav::test::read_file(std::string(DOCS_DIR) + "/man/kavrate.1"));
  std::map<std::string, Documented> table;
  for (std::string line; std::getline(page, line);) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos || !line.ends_with("|T{")) continue;
    std::istringstream statuses(line.substr(bar + 1, line.size() - 3 - bar - 1));
    Documented entry;
    for (int& status : entry.statuses) statuses >> status;
    if (!statuses || !statuses.eof()) continue;
    for (std::string text; std::getline(page, text) && text != "T}";) entry.text += text;
    entry.text = unescaped(entry.text);
    table[unescaped(line.substr(0, bar))] = entry;
  }
  return table;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : ", ") + word;
  return words.empty() ? "" : text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every run of these tests at one moment, so that the days they name (2040) stay ahead.
std::vector<std::string> held() {
  return kav::test::held_clock("2027-03-10 12:00:00", {"TZ=UTC0"});
}

class KavrateConventions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    databases_.make({{"TX", "6.25"}, {"PR", "11.5"}}, held());
    base_ = std::make_unique<TempDir>();
    databases_.copy_to(*base_);
    for (const Args& args : {Args{"change", "--yes", "city", "TX", "Dallas", "+.25"},
                             Args{"schedule", "--yes", "--effective", "2040-04-01", "county", "TX",
                                  "Harris", "+.25"}}) {
      const RunResult run = kav::test::run_kavrate(*base_, args, "", held());
      ASSERT_EQ(run.status, 0) << run.err;
    }
    ASSERT_EQ(kav::test::SqlFile(base_->file("TAX.DBZ")).value("SELECT max(id) FROM TAXbatch"),
              "3");
    kav::test::write_file(base_->file("good.csv"), "zip,state,city,county,rate\n75001,TX,,,7\n");
    kav::test::write_file(base_->file("bad.csv"), "zip,state,city,county,rate\n75001,TX,,,abc\n");
    // Every PR rate raised, the rows from the last zip code to the first.
    std::string table = "zip,state,city,county,rate\n";
    for (const auto& zip : kav::test::SqlFile(base_->file("TAX.DBZ"))
                               .lines("SELECT ZipCode FROM TAXinfo WHERE ZipCode < '01000' "
                                      "ORDER BY ZipCode DESC"))
      table += zip + ",PR,,,11.75\n";
    kav::test::write_file(base_->file("pr.csv"), table);
  }
  static void TearDownTestSuite() {
    base_.reset();
    databases_.drop();
  }

  // A fresh copy of the folder.
  const TempDir& fresh_folder() {
    folders_.push_back(std::make_unique<TempDir>());
    std::filesystem::copy(base_->path(), folders_.back()->path(),
                          std::filesystem::copy_options::recursive);
    return *folders_.back();
  }
  // The input run in a fresh copy of the folder after its runs before, with the format.
  RunResult run(const Input& input, const std::string& format, std::string& tax_before) {
    const TempDir& dir = fresh_folder();
    for (const Args& args : input.before) {
      const RunResult made = kav::test::run_kavrate(dir, args, "", held());
      EXPECT_EQ(made.status, 0) << made.err;
    }
    tax_before = kav::test::read_file(dir.file("TAX.DBZ"));
    Args args = {"--format", format};
    args.insert(args.end(), input.args.begin(), input.args.end());
    return kav::test::run_kavrate(dir, args, "", held());
  }
  std::string tax_now() const { return kav::test::read_file(folders_.back()->file("TAX.DBZ")); }

  static kav::test::demofiles::SuiteDatabases databases_;
  static std::unique_ptr<TempDir> base_;
  std::vector<std::unique_ptr<TempDir>> folders_;
};

kav::test::demofiles::SuiteDatabases KavrateConventions::databases_;
std::unique_ptr<TempDir> KavrateConventions::base_;

// Counts and ids are JSON numbers, rates exact texts, what is missing null.
void expect_typed(const json& document) {
  const std::set<std::string> numbers = {"id", "batch", "last_batch", "count", "changed", "line"};
  const std::set<std::string> rates = {"rate", "old_rate", "new_rate", "rate_now", "put_back"};
  for (const auto& row : document["rows"]) {
    for (const auto& [column, value] : row.items()) {
      if (value.is_null()) continue;
      if (numbers.contains(column)) {
        EXPECT_TRUE(value.is_number_integer()) << column << value;
      }
      if (rates.contains(column)) {
        ASSERT_TRUE(value.is_string()) << column << value;
        EXPECT_TRUE(is_rate_text(value.get<std::string>())) << column << value;
      }
    }
  }
  for (const auto& [name, value] : document.items()) {
    if (name == "rows" || name == "notes") continue;
    if (value.is_array()) continue;  // a table beside the rows
    EXPECT_TRUE(value.is_number_integer() || value.is_null()) << name << value;
  }
}

TEST_F(KavrateConventions, EveryCommandKeepsTheTableOfTheManualPage) {
  const auto table = documented();
  // Every command of the program has its row and its cases.
  ASSERT_EQ(table.size(), kav::kavrate::command_table().size()) << "one row of the table a command";
  ASSERT_EQ(cases().size() + kUntilStopped.size(), kav::kavrate::command_table().size());
  for (const kav::kavrate::CommandEntry* entry : kav::kavrate::command_table())
    EXPECT_TRUE(table.contains(std::string(entry->name))) << entry->name;
  for (const CommandCase& c : cases()) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(table.contains(c.command));
    const Documented& entry = table.at(c.command);
    const std::string columns = c.columns.empty() ? "none" : joined(c.columns);
    const std::string fields = c.fields.empty() ? "-" : joined(c.fields);
    EXPECT_NE(entry.text.find("Rows: " + columns), std::string::npos) << entry.text;
    EXPECT_NE(entry.text.find("JSON: " + fields), std::string::npos) << entry.text;
    for (int kind = kGood; kind <= kRefused; ++kind) {
      SCOPED_TRACE(kKindNames[static_cast<std::size_t>(kind)]);
      const Input& input = c.inputs[static_cast<std::size_t>(kind)];
      const int status = entry.statuses[static_cast<std::size_t>(kind)];
      for (const std::string format : {"text", "csv", "json"}) {
        SCOPED_TRACE(format);
        std::string before;
        const RunResult r = run(input, format, before);
        EXPECT_EQ(r.status, status) << r.out << r.err;
        // Only a run that is done may write; a refusal always says why.
        if (r.status != 0) {
          EXPECT_EQ(tax_now(), before);
          EXPECT_NE(r.err, "");
        }
        const std::vector<std::string> notes = lines_of(r.err);
        if (format != "text") {
          for (const auto& note : notes) EXPECT_FALSE(has_grouped_count(note)) << note;
        }
        if (format == "json") {
          const json document = json::parse(r.out);  // one document, nothing after it
          ASSERT_TRUE(document.is_object());
          EXPECT_TRUE(document["rows"].is_array());
          EXPECT_EQ(document["notes"], json(notes)) << "every note on standard error as well";
          EXPECT_EQ(document["status"], r.status);
          expect_typed(document);
          if (kind == kGood) {
            for (const auto& field : c.fields) EXPECT_TRUE(document.contains(field)) << field;
            for (const auto& row : document["rows"]) {
              std::vector<std::string> keys;
              for (const auto& [key, value] : row.items()) keys.push_back(key);
              EXPECT_EQ(keys, c.columns);
            }
          }
          continue;
        }
        // Text and CSV: rows alone on standard output, and none for a wrong command line.
        for (const auto& note : notes)
          EXPECT_EQ(r.out.find(note), std::string::npos) << note << " on standard output";
        if (r.status == 2) {
          EXPECT_EQ(r.out, "");
        }
        if (format == "csv" && !r.out.empty()) {
          EXPECT_EQ(r.out.front(), '"') << "a heading record first";
          EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
        }
        if (format == "text" && kind == kGood && !c.columns.empty() && !r.out.empty()) {
          EXPECT_EQ(r.out.rfind(c.columns.front(), 0), 0u) << "a heading line first";
        }
      }
    }
  }
}

// A count is "2,425" for a person and 2425 for a program, in the notes as in the rows.
TEST_F(KavrateConventions, CountsAreGroupedInTextAlone) {
  const std::map<std::string, std::string> says = {{"text", "2,425 tax records, 0 of them new"},
                                                   {"csv", "2425 tax records, 0 of them new"},
                                                   {"json", "2425 tax records, 0 of them new"}};
  for (const auto& [format, note] : says) {
    std::string before;
    const RunResult r = run({{"preview", "state", "TX", "+1"}}, format, before);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(note), std::string::npos) << format << ": " << r.err;
  }
  std::string before;
  const RunResult history = run({{"history"}}, "text", before);
  ASSERT_EQ(history.status, 0) << history.err;
  EXPECT_NE(history.out.find(" 2,425 "), std::string::npos) << history.out;
  const RunResult csv = run({{"history"}}, "csv", before);
  EXPECT_NE(csv.out.find(",\"2425\","), std::string::npos) << csv.out;
}

// preview and import list every zip code they change in zip code order, with its state.
TEST_F(KavrateConventions, ChangesAreListedInZipCodeOrder) {
  for (const Input& input : {Input{{"preview", "county", "TX", "Dallas", "+1"}},
                             Input{{"import", "--dry-run", "--accept-review", "pr.csv"}}}) {
    SCOPED_TRACE(input.args.front());
    std::string before;
    const RunResult r = run(input, "json", before);
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
    const json rows = json::parse(r.out)["rows"];
    ASSERT_GT(rows.size(), 10u);
    std::vector<std::string> zips;
    for (const auto& row : rows) {
      zips.push_back(row["zip"]);
      EXPECT_FALSE(row["state"].is_null());
      EXPECT_FALSE(row["new_rate"].is_null());
    }
    EXPECT_TRUE(std::is_sorted(zips.begin(), zips.end()));
    EXPECT_EQ(std::set<std::string>(zips.begin(), zips.end()).size(), zips.size());
    // A zip code of two counties says so: its one rate is both counties'.
    if (input.args.front() == "import") {
      EXPECT_EQ(rows[0]["zip"], "00601");
      EXPECT_EQ(rows[0]["shared"], "counties Adjuntas, Ponce");
    }
  }
}

// A failure is said once, without the code address of the error report of kavutil and kavgen,
// and with JSON as the one document of the run.
TEST_F(KavrateConventions, AFailureIsOneDocumentWithItsMessage) {
  const TempDir empty;
  for (const std::string format : {"text", "json"}) {
    SCOPED_TRACE(format);
    const RunResult r = kav::test::run_kavrate(empty, {"--format", format, "lookup", "75001"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "kavrate: KAV.DBZ can not be located.\n");
    if (format == "json") {
      const json document = json::parse(r.out);
      EXPECT_EQ(document["status"], 255);
      EXPECT_EQ(document["notes"], json::array({"kavrate: KAV.DBZ can not be located."}));
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
  // A folder that is not there is said as such, before any file of it is looked for.
  const RunResult missing =
      kav::test::run_kavrate(empty, {"--format", "json", "-C", "gone", "cancel", "2"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("-C: no folder \"gone\"\n", 0), 0u) << missing.err;
  EXPECT_EQ(json::parse(missing.out)["status"], 2);
}

// A question answered no on a terminal is a run that did nothing: status 1, the refusal noted,
// the tax table as it was.
TEST_F(KavrateConventions, ADeclinedQuestionEndsWithStatusOne) {
  struct Case {
    std::string args;
    std::string question;
    std::string declined;
  };
  const Case cases[] = {
      {"change city TX Dallas +1", "Change these tax records? [y/N]", "Nothing changed."},
      {"undo 3", "Undo batch 3? [y/N]", "Nothing undone."},
      {"schedule --effective 2040-04-01 state TX +1", "Schedule this change for 2040-04-01? [y/N]",
       "Nothing scheduled."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const TempDir& dir = fresh_folder();
    const std::string before = kav::test::read_file(dir.file("TAX.DBZ"));
    const std::string command =
        std::string(KAVRATE_PATH) + " --format json " + c.args + " > out.json; echo status $?";
    kav::test::Screen screen({"/bin/sh", {"-c", command}, dir.path(), {}}, 25, 200);
    screen.wait_for_text(c.question);
    screen.type("n");
    screen.press_enter();
    screen.wait_for_text(c.declined);
    screen.wait_for_text("status 1");
    EXPECT_EQ(screen.wait_exit(), 0);
    const json document = json::parse(kav::test::read_file(dir.file("out.json")));
    EXPECT_EQ(document["status"], 1);
    EXPECT_EQ(document["notes"].back(), c.declined);
    EXPECT_EQ(kav::test::read_file(dir.file("TAX.DBZ")), before);
  }
}

}  // namespace
