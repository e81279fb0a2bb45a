// kavgen on redirected input: the load, the five indexes, and an old KAV.DBZ that survives
// every failed run.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "common/text_order.h"
#include "store/table_store.h"
#include "tests/harness/case_names.h"
#include "tests/harness/child_process.h"
#include "tests/harness/lock_wait.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::read_file;
using kav::test::TempDir;
using kav::test::write_file;

constexpr std::string_view kOldDatabase = "an old KAV.DBZ that must survive\n";

using Outcome = kav::test::ChildOutcome;  // standard output and standard error together

// How the child runs: a file-size limit (with SIGXFSZ ignored, so writes fail with EFBIG
// instead of killing the program), and as an ordinary user when the test runs as root, so
// that file permissions apply.
struct Limits {
  rlim_t file_size = RLIM_INFINITY;
  bool unprivileged = false;
};

// Runs kavgen in the directory with the given input and waits for it, however long the run.
Outcome run_kavgen(const TempDir& dir, std::string_view input, Limits limits = {}) {
  kav::test::ChildOptions options =
      kav::test::utf8_run(KAVGEN_PATH, dir.path(), std::string(input));
  if (limits.file_size != RLIM_INFINITY) options.file_size_limit = limits.file_size;
  options.unprivileged = limits.unprivileged;
  options.time_limit.reset();
  return kav::test::run_to_end(options);
}

void copy_sample(const TempDir& dir) {
  kav::test::copy_zct_set(SAMPLE_DATA_DIR, dir.path());
}

// Eight source files; the ones not given are empty.
void write_sources(const TempDir& dir, const std::vector<std::string>& contents) {
  for (std::size_t n = 0; n < 8; ++n)
    write_file(dir.file("ZCT" + std::to_string(n + 1) + ".DAT"),
               n < contents.size() ? contents[n] : "");
}

bool exists(const TempDir& dir, std::string_view name) {
  struct stat info;
  return lstat(dir.file(name).c_str(), &info) == 0;
}

// Every "Processing:  " count of the transcript, in order.
std::vector<long> counts_shown(std::string_view out) {
  std::vector<long> counts;
  constexpr std::string_view kLabel = "Processing:  ";
  for (auto at = out.find(kLabel); at != std::string_view::npos; at = out.find(kLabel, at + 1))
    counts.push_back(std::stol(std::string(out.substr(at + kLabel.size(), 12))));
  return counts;
}

// The counts a load of that many lines shows in redirected output: the first line's, the first of
// each further whole percent of the 42,986 lines expected, and the last line's.
std::vector<long> counts_at_whole_percents(long lines) {
  std::vector<long> counts;
  for (long count = 1; count <= lines; ++count) {
    if (count == 1 || count * 100 / 42986 != (count - 1) * 100 / 42986) counts.push_back(count);
  }
  if (counts.back() != lines) counts.push_back(lines);
  return counts;
}

std::size_t line_count(std::string_view out) {
  return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
}

std::string last_percentage(std::string_view out) {
  const auto at = out.rfind("Complete:  ");
  return at == std::string_view::npos ? "" : std::string(out.substr(at, out.find('\n', at) - at));
}

// The records in index order, read through the store as the utility opens the table.
std::vector<kav::LocationRecord> walk(const std::string& file, std::string_view index) {
  kav::store::TableStore store;
  store.open_table(file, "KAVinfo", 1, kav::kLocationLayout);
  store.set_current_index(1, index);
  store.seek_at_or_after(1, {""});
  std::vector<kav::LocationRecord> records;
  for (; !store.at_end(1); store.move_next(1)) {
    records.emplace_back();
    store.retrieve(1, kav::record_bytes(records.back()));
  }
  store.close();
  return records;
}

// Column values straight from SQLite, as any tool shows them, in insertion order.
kav::test::SqlRows stored_rows(const std::string& file) {
  return kav::test::SqlFile(file).rows(
      "SELECT ifnull(ZipCode, '<null>'), ifnull(State, '<null>'), ifnull(Area, '<null>'), "
      "ifnull(City, '<null>'), ifnull(County, '<null>') FROM KAVInfo ORDER BY rowid");
}

std::string key(const kav::LocationRecord& r) {
  return std::string(kav::text_of(r.zip_code)) + std::string(kav::text_of(r.state)) +
         std::string(kav::text_of(r.area)) + std::string(kav::text_of(r.city)) +
         std::string(kav::text_of(r.county));
}

TEST(KavgenRunTest, SampleGivesEveryRecordAndTheUtilityWalksIt) {
  TempDir dir;
  copy_sample(dir);
  write_file(dir.file("KAV.DBZ"), kOldDatabase);
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(exists(dir, "KAV.DBZ.new"));

  // The count running on across the files, shown at each whole percent: a log of a few hundred
  // lines. Record 5375 is the first line of ZCT2.DAT.
  EXPECT_EQ(counts_shown(run.out), counts_at_whole_percents(42986));
  EXPECT_LT(line_count(run.out), 300u) << run.out;
  EXPECT_EQ(last_percentage(run.out), "Complete:  100.0%");
  const auto rows = stored_rows(dir.file("KAV.DBZ"));
  ASSERT_EQ(rows.size(), 42986u);
  const std::string zct2 = read_file(dir.file("ZCT2.DAT"));
  EXPECT_EQ(rows[5374][0] + "|" + rows[5374][1] + "|" + rows[5374][2] + "|" + rows[5374][3] + "|" +
                rows[5374][4],
            zct2.substr(0, zct2.find('\r')));

  const auto expected = kav::test::sample::read_sample_locations(dir.path());
  for (std::string_view index : {"State", "County"}) {
    SCOPED_TRACE(index);
    const auto records = walk(dir.file("KAV.DBZ"), index);
    ASSERT_EQ(records.size(), expected.size());
    std::vector<std::string> got, want;
    for (const auto& r : records) got.push_back(key(r));
    for (const auto& r : expected) want.push_back(key(r));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  // The County index orders by county, then state.
  const auto by_county = walk(dir.file("KAV.DBZ"), "County");
  for (std::size_t i = 1; i < by_county.size(); ++i) {
    const int county =
        kav::compare_text(kav::text_of(by_county[i - 1].county), kav::text_of(by_county[i].county));
    ASSERT_LE(county, 0) << i;
    if (county == 0) {
      ASSERT_LE(
          kav::compare_text(kav::text_of(by_county[i - 1].state), kav::text_of(by_county[i].state)),
          0)
          << i;
    }
  }

  kav::store::TableStore store;
  store.open_table(dir.file("KAV.DBZ"), "KAVinfo", 1, kav::kLocationLayout);
  for (const kav::IndexSpec& index : kav::rebuild_index_set()) {
    if (index.table == kav::TableKind::Location) {
      EXPECT_TRUE(store.has_index(1, index.name)) << index.name;
    }
  }
}

TEST(KavgenRunTest, AccentedNamesFromUtf8AndCodePage850) {
  TempDir dir;
  write_sources(dir, {"88001|NM|35013|Las Cruces|Do\xC3\xB1"
                      "a Ana\r\n",
                      "88002|NM|35013|Las Cruces|Do\xA4"
                      "a Ana\r\n"});
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;

  const auto rows = stored_rows(dir.file("KAV.DBZ"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][4],
            "Do\xC3\xB1"
            "a Ana");
  EXPECT_EQ(rows[1][4],
            "Do\xC3\xB1"
            "a Ana");

  kav::store::TableStore store;
  store.open_table(dir.file("KAV.DBZ"), "KAVinfo", 1, kav::kLocationLayout);
  store.set_current_index(1, "County");
  store.seek_equal(1, {"DO\xA5"
                       "A ANA",
                       "NM"});
  int found = 0;
  for (; !store.at_end(1); store.move_next(1)) {
    kav::LocationRecord record;
    store.retrieve(1, kav::record_bytes(record));
    if (kav::compare_text(kav::text_of(record.county),
                          "DO\xA5"
                          "A ANA") != 0)
      break;
    EXPECT_EQ(std::string(kav::text_of(record.county)), kav::fit_text("Do\xA4"
                                                                      "a Ana",
                                                                      25));
    ++found;
  }
  EXPECT_EQ(found, 2);
}

// Source text as tools write it: a byte order mark, UTF-8 and code page 850 lines in one file,
// decomposed accents, characters code page 850 lacks, an empty field before City and County.
TEST(KavgenRunTest, SourceTextDecidedLineByLine) {
  TempDir dir;
  write_sources(dir, {"\xEF\xBB\xBF"
                      "00600|PR|1|Adjuntas|Adjuntas\r\n"
                      "00601|PR|1|A\xA5"
                      "asco|A\xA5"
                      "asco\r\n"
                      "H3A|QC|1|Montre\xCC\x81"
                      "al|Montr\xC3\xA9"
                      "al\r\n"
                      "00801|NY||Holtsville|Suffolk\r\n",
                      "1|XX|1|Caf\xE2\x82\xAC|\xE4\xB8\xAD\r\n2|XX|1|\xF0\x9F\x98\x80|x\r\n"});
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;

  using Row = std::vector<std::string>;
  const std::vector<Row> expected = {
      {"00600", "PR", "1", "Adjuntas", "Adjuntas"},
      {"00601", "PR", "1",
       "A\xC3\x91"
       "asco",
       "A\xC3\x91"
       "asco"},
      {"H3A", "QC", "1",
       "Montr\xC3\xA9"
       "al",
       "Montr\xC3\xA9"
       "al"},
      {"00801", "NY", "", "Holtsville", "Suffolk"},
      {"1", "XX", "1", "Caf?", "?"},
      {"2", "XX", "1", "?", "x"},
  };
  EXPECT_EQ(stored_rows(dir.file("KAV.DBZ")), expected);
  // The loss is told under the final screen: how many lines, and the first of them.
  EXPECT_NE(run.out.find("-- End --\n"
                         "2 lines held characters with no code page 850 form, stored as \"?\".\n"
                         "The first was line 1 of ZCT2.DAT.\n"),
            std::string::npos)
      << run.out;
}

TEST(KavgenRunTest, BadLinesLoadWithBlankOrCutColumns) {
  TempDir dir;
  std::string binary;
  for (int c = 0; c < 256; ++c)
    if (c != '\r' && c != '\n' && c != 26 && c != '|') binary += static_cast<char>(c);
  const std::string wide(100000, 'W');
  write_sources(dir, {"1|NY|a|b|c\r\n" + binary + "|" + binary + "\r\n",
                      wide + "|" + wide + "|" + wide + "|" + wide + "|" + wide + "\r\n",
                      "2|NJ||Short\r\n\r\n3\r\n"});
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;

  const auto rows = stored_rows(dir.file("KAV.DBZ"));
  ASSERT_EQ(rows.size(), 6u);
  // Binary bytes are code page 850 characters: stored as UTF-8, cut to the column widths.
  EXPECT_EQ(rows[1][0], kav::cp850_to_utf8(binary.substr(0, 10)));
  EXPECT_EQ(rows[1][1], kav::cp850_to_utf8(binary.substr(0, 2)));
  EXPECT_EQ(rows[1][2], "");
  EXPECT_EQ(rows[2], (std::vector<std::string>{"WWWWWWWWWW", "WW", std::string(25, 'W'),
                                               std::string(25, 'W'), std::string(25, 'W')}));
  // An empty field blanks its column and the fields after it keep their places; columns the
  // line does not reach are blank: nothing of line 1 carries over.
  EXPECT_EQ(rows[3], (std::vector<std::string>{"2", "NJ", "", "Short", ""}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"", "", "", "", ""}));
  EXPECT_EQ(rows[5], (std::vector<std::string>{"3", "", "", "", ""}));
}

// A line longer than the reader keeps loads from its start, and the final screen says so.
TEST(KavgenRunTest, LinesOverAMegabyteLoadFromTheirStartAndAreTold) {
  TempDir dir;
  const std::string huge = "9|NY|a|" + std::string(2 << 20, 'W') + "|Kings";
  write_sources(dir, {"1|NY|a|b|c\r\n" + huge + "\r\n", "", huge + "\n2|NJ\n"});
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;
  const auto rows = stored_rows(dir.file("KAV.DBZ"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"9", "NY", "a", std::string(25, 'W'), ""}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"2", "NJ", "", "", ""}));
  EXPECT_NE(run.out.find("-- End --\n"
                         "2 lines cut at 1 MB; the first was line 2 of ZCT1.DAT.\n"),
            std::string::npos)
      << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 400));
}

TEST(KavgenRunTest, EmptySourcesGiveAnEmptyTableWithItsIndexes) {
  TempDir dir;
  write_sources(dir, {});
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(counts_shown(run.out).empty());
  EXPECT_TRUE(stored_rows(dir.file("KAV.DBZ")).empty());
  kav::store::TableStore store;
  store.open_table(dir.file("KAV.DBZ"), "KAVinfo", 1, kav::kLocationLayout);
  for (const kav::IndexSpec& index : kav::generator_index_set()) {
    EXPECT_TRUE(store.has_index(1, index.name)) << index.name;
  }
}

TEST(KavgenRunTest, PercentageGoesOnPastTheExpectedTotal) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 43030; ++i) lines += std::to_string(i) + "|NY|a|b|c\n";
  write_sources(dir, {"", lines});  // an empty first file still opens the table
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(counts_shown(run.out), counts_at_whole_percents(43030));
  EXPECT_EQ(last_percentage(run.out), "Complete:  100.1%");
  EXPECT_EQ(stored_rows(dir.file("KAV.DBZ")).size(), 43030u);
}

TEST(KavgenRunTest, LeftOverBuildFilesAreRemoved) {
  TempDir dir;
  write_sources(dir, {"1|NY|a|b|c\r\n"});
  write_file(dir.file("KAV.DBZ.new"), "half a database from a killed run");
  write_file(dir.file("KAV.DBZ.new-journal"), "a stale journal");
  const Outcome run = run_kavgen(dir, "YES\n");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(exists(dir, "KAV.DBZ.new"));
  EXPECT_FALSE(exists(dir, "KAV.DBZ.new-journal"));
  EXPECT_EQ(stored_rows(dir.file("KAV.DBZ")).size(), 1u);
}

// A KAV.DBZ that another program has in use is found before the load, not after it.
TEST(KavgenRunTest, AKavDbzInUseStopsTheRunBeforeTheLoad) {
  TempDir dir;
  copy_sample(dir);
  const std::string kav = dir.file("KAV.DBZ");
  kav::test::SqlFile(kav, kav::test::SqlMode::Create)
      .run("CREATE TABLE Old (x); INSERT INTO Old VALUES (1)");
  const std::string bytes = read_file(kav);
  kav::test::SqlFile holder(kav, kav::test::SqlMode::ReadWrite);
  holder.run("BEGIN IMMEDIATE");
  holder.run("INSERT INTO Old VALUES (2)");
  kav::test::ChildOptions options = kav::test::utf8_run(KAVGEN_PATH, dir.path(), "YES\n");
  options.launch.environment.push_back(kav::test::short_lock_wait_setting());
  const Outcome run = kav::test::run_to_end(options);
  EXPECT_EQ(run.status, 255) << run.out;
  EXPECT_NE(run.out.find("Database file is locked by another program in module kavgen at address "),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(counts_shown(run.out).empty()) << run.out;
  holder.run("ROLLBACK");
  EXPECT_TRUE(read_file(kav) == bytes);
  EXPECT_FALSE(exists(dir, "KAV.DBZ.new"));
}

// Every failure ends with the error report and status 255, leaves the old KAV.DBZ byte for byte
// and removes the unfinished build.
struct FailureCase {
  std::string_view name;
  void (*prepare)(const TempDir&);
  Limits limits;
  std::string_view message;
  long last_count;  // the count the display reached
};

constexpr Limits kUnprivileged{RLIM_INFINITY, true};

void remove_zct(const TempDir& dir, std::string_view name) {
  copy_sample(dir);
  std::filesystem::remove(dir.file(name));
}

const FailureCase kFailures[] = {
    {"missing ZCT5",
     [](const TempDir& d) { remove_zct(d, "ZCT5.DAT"); },
     {},
     "File not found",
     4 * 5374},
    {"missing ZCT1", [](const TempDir& d) { remove_zct(d, "ZCT1.DAT"); }, {}, "File not found", 0},
    {"ZCT3 a directory",
     [](const TempDir& d) {
       remove_zct(d, "ZCT3.DAT");
       std::filesystem::create_directory(d.file("ZCT3.DAT"));
     },
     {},
     "Path/File access error",
     2 * 5374},
    {"ZCT3 a FIFO",
     [](const TempDir& d) {
       remove_zct(d, "ZCT3.DAT");
       mkfifo(d.file("ZCT3.DAT").c_str(), 0644);
     },
     {},
     "Path/File access error",
     2 * 5374},
    {"ZCT2 unreadable",
     [](const TempDir& d) {
       copy_sample(d);
       chmod(d.file("ZCT2.DAT").c_str(), 0);
     },
     kUnprivileged, "Path/File access error", 5374},
    {"read-only KAV.DBZ",
     [](const TempDir& d) {
       copy_sample(d);
       chmod(d.file("KAV.DBZ").c_str(), 0444);
     },
     {},
     "Path/File access error",
     0},
    {"folder not writable",
     [](const TempDir& d) {
       copy_sample(d);
       chmod(d.path().c_str(), 0555);
     },
     kUnprivileged, "Path/File access error", 0},
    {"disk full", copy_sample, {256 * 1024, false}, "", -1},
};

class KavgenFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(KavgenFailureTest, OldDatabaseStays) {
  const FailureCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("KAV.DBZ"), kOldDatabase);
  // The unprivileged child must reach the directory and its files.
  chmod(dir.path().c_str(), 0777);
  chmod(dir.file("KAV.DBZ").c_str(), 0666);
  c.prepare(dir);
  const Outcome run = run_kavgen(dir, "YES\n", c.limits);
  chmod(dir.path().c_str(), 0777);

  EXPECT_EQ(run.status, 255) << run.out;
  EXPECT_NE(run.out.find(std::string(c.message) + " in module kavgen at address "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(dir.file("KAV.DBZ")), kOldDatabase);
  for (std::string_view name : {"KAV.DBZ.new", "KAV.DBZ.new-journal"})
    EXPECT_FALSE(exists(dir, name)) << name;
  const std::vector<long> counts = counts_shown(run.out);
  if (c.last_count >= 0) {
    EXPECT_EQ(counts.empty() ? 0 : counts.back(), c.last_count);
  } else {
    EXPECT_FALSE(counts.empty());  // the full disk came during the load
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, KavgenFailureTest, ::testing::ValuesIn(kFailures),
                         kav::test::ByCaseName{});

}  // namespace
