// The update pass measured three ways:
//  1. a whole-state pass over the largest state of the sample data;
//  2. on a generated table of one million location records, a pass over a city of 100 records
//     against the pass over its whole state of 20,000: the cost per record written should not
//     depend on the size of the table;
//  3. the whole-state pass of (1) run as a kavutil process on redirected input, against the
//     same change made as SQL by the sqlite3 shell on plain SQLite tables with the same indexes.
// Usage: rate_pass_bench SAMPLE_DIR KAVUTIL SQLITE3 [WORK_DIR]
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "console/console.h"
#include "kavutil/rate_entry.h"
#include "kavutil/update_pass_screen.h"
#include "rates/rate_files.h"
#include "rates/rate_tables.h"
#include "store/table_store.h"
#include "tests/harness/sample_locations.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kav::rates::kLocationTable;
using kav::rates::kTaxTable;
using kav::rates::TargetKind;

constexpr int kRepeats = 5;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A tax record for every zip code but every tenth, so that passes both update and insert.
std::vector<kav::TaxRecord> tax_records_for(const std::vector<kav::LocationRecord>& locations) {
  std::vector<kav::TaxRecord> taxes;
  std::map<std::string, bool> seen;
  for (const auto& location : locations) {
    const std::string zip(kav::trim_right(kav::text_of(location.zip_code)));
    if (seen.emplace(zip, true).second && seen.size() % 10 != 0) {
      auto tax = kav::blank_record<kav::TaxRecord>();
      kav::put_text(tax.zip_code, zip);
      kav::put_text(tax.tax_num, "7.2500");
      kav::put_text(tax.notes, "Sample note");
      taxes.push_back(tax);
    }
  }
  return taxes;
}

void build_store_files(const fs::path& dir, const std::vector<kav::LocationRecord>& locations) {
  fs::create_directories(dir);
  kav::store::TableStore store;
  store.open_table((dir / "KAV.DBZ").string(), "KAVinfo", kLocationTable, kav::kLocationLayout);
  store.open_table((dir / "TAX.DBZ").string(), "TAXinfo", kTaxTable, kav::kTaxLayout);
  kav::test::sample::insert_all(store, kLocationTable, locations);
  kav::test::sample::insert_all(store, kTaxTable, tax_records_for(locations));
  kav::test::sample::create_indexes(store, kLocationTable, kav::TableKind::Location);
  kav::test::sample::create_indexes(store, kTaxTable, kav::TableKind::Tax);
  store.close();
}

// Copies and syncs the files, so that a timed commit does not also write out the copy.
void copy_files(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
  fs::create_directories(to);
  for (const auto& name : names) {
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
    const int fd = open((to / name).c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
  }
}

// One pass in this process on fresh copies of the files; its time and the records written.
std::pair<double, int> timed_pass(const fs::path& source, const fs::path& work,
                                  const kav::rates::RateTarget& target) {
  copy_files(source, work, {"KAV.DBZ", "TAX.DBZ"});
  kav::rates::RateFiles files;
  files.open((work / "KAV.DBZ").string(), (work / "TAX.DBZ").string());
  const int null_in = open("/dev/null", O_RDONLY);
  const int null_out = open("/dev/null", O_WRONLY);
  double elapsed = 0;
  int count = 0;
  {
    kav::console::Console console(null_in, null_out);
    kav::kavutil::ProgramState state{.console = console, .files = files};
    const auto start = Clock::now();
    count = kav::kavutil::update_pass_on_screen(state, target, kav::rates::split_change("+0.5"));
    elapsed = seconds_since(start);
  }
  files.close();
  close(null_in);
  close(null_out);
  return {elapsed, count};
}

struct PassTime {
  double seconds;
  int records;
  double per_record;  // microseconds
};

// Median over the repeats, printed.
PassTime report_pass(const char* what, const fs::path& source, const fs::path& work,
                     const kav::rates::RateTarget& target) {
  std::vector<double> times;
  int count = 0;
  for (int i = 0; i < kRepeats; ++i) {
    const auto [elapsed, written] = timed_pass(source, work, target);
    times.push_back(elapsed);
    count = written;
  }
  const double t = median(times);
  const double per_record = t / count * 1e6;
  std::printf("%-44s %7d records  %9.2f ms  %7.2f us/record\n", what, count, t * 1e3, per_record);
  return {t, count, per_record};
}

// 50 states of 200 cities of 100 records each, in shuffled order, unique zip codes.
std::vector<kav::LocationRecord> generated_locations() {
  std::vector<kav::LocationRecord> records;
  records.reserve(1000000);
  int zip = 0;
  for (int s = 0; s < 50; ++s) {
    const std::string state{static_cast<char>('A' + s / 26), static_cast<char>('A' + s % 26)};
    for (int c = 0; c < 200; ++c) {
      const std::string city = "City " + std::to_string(c);
      const std::string county = "County " + std::to_string(c / 10);
      for (int r = 0; r < 100; ++r) {
        char zip_text[16];
        std::snprintf(zip_text, sizeof zip_text, "%09d", (zip++ * 7919) % 1000003);
        records.push_back(kav::test::sample::location_from_line(
            std::string(zip_text) + "|" + state + "|00000|" + city + "|" + county));
      }
    }
  }
  std::shuffle(records.begin(), records.end(), std::mt19937(42));
  return records;
}

// Runs a program with standard input from a file and output discarded; its time.
double timed_process(const std::vector<std::string>& argv, const fs::path& input,
                     const fs::path& directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double elapsed = seconds_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed");
  }
  return elapsed;
}

void exec_sql(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "sqlite error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

// The same rows in plain SQLite tables, values without trailing blanks as the store keeps them,
// with the store's seven indexes under the built-in NOCASE collation.
void build_plain_files(const fs::path& dir, const std::vector<kav::LocationRecord>& locations) {
  fs::create_directories(dir);
  fs::remove(dir / "loc.db");
  fs::remove(dir / "tax.db");
  sqlite3* db = nullptr;
  sqlite3_open((dir / "loc.db").c_str(), &db);
  exec_sql(db, ("ATTACH '" + (dir / "tax.db").string() + "' AS t").c_str());
  exec_sql(db,
           "CREATE TABLE KAVinfo(ZipCode CHAR(10), State CHAR(2), Area CHAR(25), City CHAR(25), "
           "County CHAR(25));"
           "CREATE TABLE t.TAXinfo(ZipCode CHAR(10), TaxNum CHAR(10), Notes CHAR(100), "
           "Hold1 CHAR(10), Hold2 CHAR(10));"
           "BEGIN");
  auto insert_rows = [&](const char* sql, auto& records, auto fields) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    for (const auto& record : records) {
      int column = 1;
      for (std::string_view field : fields(record)) {
        const auto value = kav::trim_right(field);
        sqlite3_bind_text(statement, column++, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
      }
      sqlite3_step(statement);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  };
  insert_rows("INSERT INTO KAVinfo VALUES(?,?,?,?,?)", locations, [](const auto& r) {
    return std::vector<std::string_view>{kav::text_of(r.zip_code), kav::text_of(r.state),
                                         kav::text_of(r.area), kav::text_of(r.city),
                                         kav::text_of(r.county)};
  });
  const auto taxes = tax_records_for(locations);
  insert_rows("INSERT INTO t.TAXinfo VALUES(?,?,?,?,?)", taxes, [](const auto& r) {
    return std::vector<std::string_view>{kav::text_of(r.zip_code), kav::text_of(r.tax_num),
                                         kav::text_of(r.notes), kav::text_of(r.hold1),
                                         kav::text_of(r.hold2)};
  });
  exec_sql(db,
           "COMMIT;"
           "CREATE INDEX Zip ON KAVinfo(ZipCode COLLATE NOCASE);"
           "CREATE INDEX State ON KAVinfo(State COLLATE NOCASE, City COLLATE NOCASE);"
           "CREATE INDEX StateCity ON KAVinfo(State COLLATE NOCASE, City COLLATE NOCASE);"
           "CREATE INDEX City ON KAVinfo(City COLLATE NOCASE, ZipCode COLLATE NOCASE);"
           "CREATE INDEX County ON KAVinfo(County COLLATE NOCASE, State COLLATE NOCASE);"
           "CREATE INDEX t.ZipCode ON TAXinfo(ZipCode COLLATE NOCASE);"
           "CREATE INDEX t.TaxNum ON TAXinfo(TaxNum COLLATE NOCASE);");
  sqlite3_close(db);
}

// The whole-state change "+0.5" as SQL: existing tax records of the state's zip codes get the
// old rate plus 0.5 in the form ##0.0000, the zip codes without one get a new record.
const char* kStateChangeSql =
    "ATTACH 'tax.db' AS t;\n"
    "BEGIN;\n"
    "UPDATE t.TAXinfo SET TaxNum = printf('%.4f', CAST(TaxNum AS REAL) + 0.5)\n"
    "  WHERE ZipCode COLLATE NOCASE IN\n"
    "    (SELECT ZipCode FROM KAVinfo WHERE State = 'PA' COLLATE NOCASE);\n"
    "INSERT INTO t.TAXinfo (ZipCode, TaxNum, Notes, Hold1, Hold2)\n"
    "  SELECT DISTINCT ZipCode, '0.5000', '', '', '' FROM KAVinfo k\n"
    "  WHERE State = 'PA' COLLATE NOCASE AND NOT EXISTS\n"
    "    (SELECT 1 FROM t.TAXinfo x WHERE x.ZipCode = k.ZipCode COLLATE NOCASE);\n"
    "COMMIT;\n";

// The operator's replies for the same change in kavutil: main menu 1, whole state, PA,
// confirmed, +0.5, confirmed, performed, then back out of both menus.
const char* kStateChangeReplies = "1\n1\nPA\nY\n+0.5\nY\nY\n\n\n";

void write_text(const fs::path& path, const char* text) {
  FILE* file = std::fopen(path.c_str(), "w");
  std::fputs(text, file);
  std::fclose(file);
}

// 1: the largest state of the sample, in this process.
void sample_pass(const fs::path& root, std::size_t records) {
  std::printf("1. Sample data (%zu location records)\n", records);
  report_pass("whole-state pass, PA", root / "sample", root / "work",
              {TargetKind::WholeState, "PA", "", 0});
}

// 2: a 100-record target and a 20,000-record state in a table of a million.
void million_passes(const fs::path& root) {
  std::printf("\n2. Generated table of one million location records\n");
  const auto start = Clock::now();
  build_store_files(root / "million", generated_locations());
  std::printf("   (built in %.1f s)\n", seconds_since(start));
  const auto city = report_pass("city of 100 records, AB / CITY 7", root / "million", root / "work",
                                {TargetKind::CityInState, "AB", "CITY 7", 0});
  const auto state = report_pass("whole state of 20,000 records, AB", root / "million",
                                 root / "work", {TargetKind::WholeState, "AB", "", 0});
  std::printf("   per-record cost, 100-record target / whole state: %.2f\n",
              city.per_record / state.per_record);
  // Two points of a line: the cost of every further record, and what is left for the pass
  // itself (mostly the commit's syncs), which a small target pays on few records.
  const double per_record = (state.seconds - city.seconds) / (state.records - city.records);
  std::printf("   cost of each further record: %.2f us; fixed cost of a pass: %.2f ms\n",
              per_record * 1e6, (city.seconds - city.records * per_record) * 1e3);
  fs::remove_all(root / "million");
}

// 3: kavutil as a whole process against the sqlite3 shell doing the same change.
void process_comparison(const fs::path& root, const std::vector<kav::LocationRecord>& locations,
                        const std::string& kavutil_path, const std::string& sqlite3_path) {
  std::printf("\n3. Whole-state change of PA as a process on redirected input\n");
  build_plain_files(root / "plain", locations);
  write_text(root / "replies.txt", kStateChangeReplies);
  write_text(root / "change.sql", kStateChangeSql);
  std::vector<double> kavutil_times, sqlite_times;
  for (int i = 0; i < kRepeats; ++i) {
    copy_files(root / "sample", root / "run", {"KAV.DBZ", "TAX.DBZ"});
    kavutil_times.push_back(timed_process({kavutil_path}, root / "replies.txt", root / "run"));
    copy_files(root / "plain", root / "run", {"loc.db", "tax.db"});
    sqlite_times.push_back(
        timed_process({sqlite3_path, "loc.db"}, root / "change.sql", root / "run"));
  }
  const double kavutil_time = median(kavutil_times);
  const double sqlite_time = median(sqlite_times);
  std::printf("%-44s %9.2f ms\n", "kavutil (start-up, menus, pass, end)", kavutil_time * 1e3);
  std::printf("%-44s %9.2f ms\n", "sqlite3 shell (UPDATE + INSERT, one commit)", sqlite_time * 1e3);
  std::printf("   kavutil / sqlite3: %.2f (target: within 2)\n", kavutil_time / sqlite_time);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SAMPLE_DIR KAVUTIL SQLITE3 [WORK_DIR]\n", argv[0]);
    return 2;
  }
  const std::string kavutil_path = fs::absolute(argv[2]).string();
  const fs::path root = argc > 4 ? fs::path(argv[4]) : fs::temp_directory_path() / "rate_pass";
  fs::remove_all(root);
  try {
    const auto locations = kav::test::sample::read_sample_locations(argv[1]);
    build_store_files(root / "sample", locations);
    std::printf(
        "Median of %d runs each; every pass is \"+0.5\" and one committed unit of work.\n\n",
        kRepeats);
    sample_pass(root, locations.size());
    million_passes(root);
    process_comparison(root, locations, kavutil_path, argv[3]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "rate_pass_bench: %s\n", failure.what());
    return 1;
  }
  fs::remove_all(root);
  return 0;
}
