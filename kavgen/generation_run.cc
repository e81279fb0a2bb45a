#include "kavgen/generation_run.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/failure.h"
#include "common/files.h"
#include "common/pictures.h"
#include "common/records.h"
#include "console/console.h"
#include "kavgen/field_splitter.h"
#include "kavgen/source_file.h"

namespace kav::gen {

namespace {

constexpr std::string_view kTable = "KAVInfo";
constexpr int kTableNumber = 1;
constexpr int kSourceFiles = 8;
constexpr double kExpectedLines = 42986.0;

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

}  // namespace

int GenerationRun::run() {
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
  store_->commit_work();
  store_->close();

  build_indexes();
  console_.move_to(14, 5);
  console_.print_line("Flushing Buffers ... Please wait . . .");
  console_.flush();
  store_->close();
  store_.reset();
  put_in_place();

  console_.move_to(18, 5);
  console_.print_line("-- End --");
  console_.move_to(23, 1);
  return 0;
}

void GenerationRun::close_all() {
  // Dropping the store closes it without failing; the unfinished build is then discarded.
  store_.reset();
  if (building_) {
    building_ = false;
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

// Before anything is written: an existing KAV.DBZ that could not be replaced stops the run,
// and a build file left by a killed run is removed.
void GenerationRun::prepare_build_file() {
  if (!may_be_replaced(std::string(kLocationFile))) throw Failure("Path/File access error");
  building_ = true;
  remove_build_files();
}

void GenerationRun::load_sources() {
  FieldTable fields;
  LocationRecord record = blank_record<LocationRecord>();
  std::string line;
  std::int32_t count = 0;
  for (int number = 1; number <= kSourceFiles; ++number) {
    SourceFile source("ZCT" + std::to_string(number) + ".DAT");
    if (!store_) {
      store_.emplace();
      store_->open_table(kBuildFile, kTable, kTableNumber, kLocationLayout,
                         store::FileMode::Scratch);
      store_->begin_work();
    }
    while (!source.at_end()) {
      if (count == std::numeric_limits<std::int32_t>::max()) throw Failure("Overflow");
      ++count;
      // Shown before the line is read, so the display names the line being loaded.
      console_.move_to(3, 5);
      console_.print_line("Processing:  " + number_form(count));
      console_.move_to(5, 50);
      console_.print_line(complete_picture(static_cast<double>(count) * 100.0 / kExpectedLines));
      source.read_line(line);
      split_line(line, fields, record);
      store_->insert(kTableNumber, record_bytes(record));
    }
  }
}

void GenerationRun::build_indexes() {
  store_->open_table(kBuildFile, kTable, kTableNumber, kLocationLayout, store::FileMode::Scratch);
  const auto& indexes = generator_index_set();
  for (std::size_t step = 0; step < indexes.size(); ++step) {
    console_.move_to(7 + static_cast<int>(step), 5);
    console_.print_line(kIndexMessages[step]);
    console_.flush();
    store_->create_index(kTableNumber, indexes[step].name, false, indexes[step].columns);
  }
}

// The complete build replaces KAV.DBZ in one step, after its data is on the disk, and the
// folder is synced so that the new name survives a power loss.
void GenerationRun::put_in_place() {
  const std::string name = build_name();
  sync_file(name);
  replace_atomically(name, std::string(kLocationFile));
  building_ = false;
}

}  // namespace kav::gen
