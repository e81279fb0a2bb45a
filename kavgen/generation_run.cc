#include "kavgen/generation_run.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "common/pictures.h"
#include "common/records.h"
#include "console/console.h"
#include "kavgen/field_splitter.h"
#include "kavgen/source_file.h"
#include "store/connection_options.h"
#include "store/replaced_file.h"
#include "store/sqlite_handle.h"

namespace kav::kavgen {

namespace {

constexpr std::string_view kTable = "KAVInfo";
constexpr int kTableNumber = 1;
constexpr int kSourceFiles = 8;
constexpr std::int64_t kExpectedLines = 42986;
// Lines handed to the store together: fewer statements, the same records in the same order.
constexpr std::size_t kLinesPerInsert = 256;

// The load's progress rows: the line being loaded, and that count against the lines expected.
class LoadProgress : public console::ProgressRows {
 public:
  void counted(std::int32_t count) { count_ = count; }
  // Each whole percent of the lines expected: redirected output gets one report of each.
  std::int64_t step() const { return count_ * 100 / kExpectedLines; }
  void current(std::vector<console::ProgressRow>& rows) const override {
    rows.resize(2);
    rows[0] = {3, 5, "Processing:  " + number_form(count_)};
    rows[1] = {5, 50,
               complete_picture(static_cast<double>(count_) * 100.0 /
                                static_cast<double>(kExpectedLines))};
  }

 private:
  std::int64_t count_ = 0;
};

// The message shown on rows 7 to 11 while each of the generator's indexes is built.
constexpr std::array<std::string_view, 5> kIndexMessages = {
    "Generating Zip Index ......... 1 of 5", "Generating State Index ....... 2 of 5",
    "Generating State-City Index .. 3 of 5", "Generating City Index ........ 4 of 5",
    "Generating County Index ...... 5 of 5"};

std::string build_name() {
  return std::string(kBuildFile);
}

// The build file and the side files the store may keep beside it; a stale journal left by a
// killed run must never be applied to a fresh build.
constexpr std::array<std::string_view, 4> kBuildSuffixes = {"", "-journal", "-wal", "-shm"};

void remove_build_files() {
  for (std::string_view suffix : kBuildSuffixes)
    remove_if_present(build_name() + std::string(suffix));
}

// On the way out after a failure nothing may throw again; a file that cannot be removed stays.
void discard_build_files() noexcept {
  for (std::string_view suffix : kBuildSuffixes) discard_file(build_name() + std::string(suffix));
}

// "N lines held ..." for the count of lines with characters that code page 850 lacks.
std::string unmapped_summary(std::size_t lines) {
  return std::to_string(lines) + (lines == 1 ? " line" : " lines") +
         " held characters with no code page 850 form, stored as \"?\".";
}

// Whether another program has the file in use, told before the long load rather than after
// it: the lock that replacing the file takes at the end is taken and let go, and nothing is
// written. A file SQLite cannot read is no one's database and is left to that final step.
void check_not_in_use(const std::string& name) {
  if (file_kind(name) == FileKind::Missing) return;
  try {
    store::Connection probe(name, store::OpenMode::Existing);
    // In WAL mode only the exclusive locking mode makes the lock wait for the file's readers.
    probe.execute("PRAGMA locking_mode=EXCLUSIVE");
    probe.execute("BEGIN EXCLUSIVE");
    store::Query schema(probe, "SELECT count(*) FROM sqlite_schema");
    schema.next_row();
  } catch (const Failure& failure) {
    if (store::is_lock_failure(failure)) throw;
  }
}

}  // namespace

int GenerationRun::run() {
  // One generator at a time in a folder, from before any file is touched to the end of the run.
  // Another generator in the folder is waited for as the store waits for a locked file.
  lock_.emplace(store::program_connection_options().busy_timeout);
  if (!confirmed()) {
    console_.move_to(23, 1);
    return 0;
  }
  console_.clear();
  console_.print_line("Generating the Database - Please Wait . . .");
  console_.move_to(3, 50);
  console_.print_line("Total:  42,986 records");

  prepare_build_file();
  load_sources();
  console_.move_to(5, 5);
  console_.print_line("Flushing buffers . . .");
  // Each long store step shows its message first: the console cannot flush while it runs.
  console_.flush();
  console_.check_break();
  // The load is committed and the same connection goes on to the indexes: the build file is
  // never opened again by its name.
  store_->commit_work();

  build_indexes();
  console_.move_to(14, 5);
  console_.print_line("Flushing Buffers ... Please wait . . .");
  console_.flush();
  store_->close();
  store_.reset();
  put_in_place();

  console_.move_to(18, 5);
  console_.print_line("-- End --");
  report_unmapped();
  report_cut();
  console_.move_to(23, 1);
  return 0;
}

void GenerationRun::close_all() {
  // Dropping the store closes it without failing; the unfinished build is then discarded, while
  // the lock still keeps other generators from the name.
  store_.reset();
  if (building_) {
    building_ = false;
    build_file_.reset();
    discard_build_files();
  }
}

bool GenerationRun::confirmed() {
  console_.clear();
  console_.print_line("KAV Database Generation Utility v1.0");
  console_.print_line();
  console_.print_line("Only run this program to initially create the KAV zip code database.");
  console_.print_line();
  return console_.prompted_input("Type YES in capital letters to run this program. ") == "YES";
}

// Before anything is written: an existing KAV.DBZ that could not be replaced, or that another
// program has in use, stops the run, and a build file left by a killed run is removed.
void GenerationRun::prepare_build_file() {
  if (!may_be_replaced(std::string(kLocationFile))) throw Failure("Path/File access error");
  check_not_in_use(std::string(kLocationFile));
  building_ = true;
  remove_build_files();
  build_file_.emplace(build_name());
}

void GenerationRun::load_sources() {
  FieldTable fields;
  LocationRecord record = blank_record<LocationRecord>();
  std::string line;
  std::int32_t count = 0;
  LoadProgress progress;
  std::vector<char> pending;
  const console::ProgressScope progress_shown(console_);
  for (int number = 1; number <= kSourceFiles; ++number) {
    const std::string name = "ZCT" + std::to_string(number) + ".DAT";
    SourceFile source(name);
    if (!store_) {
      store_.emplace();
      store_->open_table(kBuildFile, kTable, kTableNumber, kLocationLayout,
                         store::FileMode::Scratch);
      store_->begin_work();
    }
    while (!source.at_end()) {
      // A break is taken between lines: the load is dropped with the build file.
      console_.check_break();
      if (count == std::numeric_limits<std::int32_t>::max()) throw Failure("Overflow");
      ++count;
      // Reported before the line is read, so the display names the line being loaded.
      progress.counted(count);
      console_.show_progress(progress, progress.step());
      source.read_line(line);
      if (source.unmapped() > 0 && unmapped_lines_++ == 0)
        first_unmapped_ = {name, source.line_number()};
      if (source.cut() && cut_lines_++ == 0) first_cut_ = {name, source.line_number()};
      split_line(line, fields, record);
      const auto bytes = record_bytes(record);
      pending.insert(pending.end(), bytes.begin(), bytes.end());
      if (pending.size() == bytes.size() * kLinesPerInsert) {
        store_->insert_records(kTableNumber, pending);
        pending.clear();
      }
    }
  }
  if (store_) store_->insert_records(kTableNumber, pending);
}

void GenerationRun::build_indexes() {
  const auto& indexes = generator_index_set();
  for (std::size_t step = 0; step < indexes.size(); ++step) {
    console_.move_to(7 + static_cast<int>(step), 5);
    console_.print_line(kIndexMessages[step]);
    console_.flush();
    // A break is taken between the steps, never inside one.
    console_.check_break();
    store_->create_index(kTableNumber, indexes[step].name, false, indexes[step].columns);
  }
}

// The complete build replaces KAV.DBZ in one step, after its data is on the disk, and the
// folder is synced so that the new name survives a power loss. Only the file this run made is
// put in place: a build name that leads elsewhere stops the run with KAV.DBZ as it was.
void GenerationRun::put_in_place() {
  if (!build_file_->still_named()) throw Failure("Path/File access error");
  const std::string name = build_name();
  const std::string target(kLocationFile);
  // The new file is the operators' as the old one was; a link is replaced as the name it is.
  keep_owner_and_mode(target, name);
  build_file_->sync();
  // A journal that a killed run left beside the old file would be rolled into the new one at
  // its first open: the old file is held, its journal dealt with, until the rename is done.
  const store::ReplacedFileHold old_file(target);
  replace_atomically(name, target);
  building_ = false;
  build_file_.reset();
}

// Under the final screen (rows 20 and 21): how many lines held characters that were stored as
// "?", and where the first of them is.
void GenerationRun::report_unmapped() {
  if (unmapped_lines_ == 0) return;
  console_.move_to(20, 5);
  console_.print_line(unmapped_summary(unmapped_lines_));
  console_.move_to(21, 5);
  console_.print_line("The first was line " + std::to_string(first_unmapped_.line) + " of " +
                      first_unmapped_.file + ".");
}

// Row 22 of the final screen: how many lines were longer than the reader keeps, and the first.
void GenerationRun::report_cut() {
  if (cut_lines_ == 0) return;
  console_.move_to(22, 5);
  console_.print_line(std::to_string(cut_lines_) + (cut_lines_ == 1 ? " line" : " lines") +
                      " cut at " + std::to_string(kLongestLine >> 20) + " MB; the first was line " +
                      std::to_string(first_cut_.line) + " of " + first_cut_.file + ".");
}

}  // namespace kav::kavgen
