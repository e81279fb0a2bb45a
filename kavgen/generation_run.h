// The generation run: confirmation, load of the eight source files with its progress display,
// the five indexes, and the new KAV.DBZ put in place of the old one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/files.h"
#include "store/table_store.h"

namespace kav::console {
class Console;
}

namespace kav::kavgen {

// The new database is built under this name beside KAV.DBZ and renamed over it only when it is
// complete, so a failed or broken run leaves the old file as it was. A lock on the folder keeps
// a second generator from the name for the whole run.
inline constexpr std::string_view kBuildFile = "KAV.DBZ.new";

class GenerationRun {
 public:
  explicit GenerationRun(console::Console& console) : console_(console) {}

  // The whole run; its status for a normal end or a declined confirmation (0).
  int run();
  // Closes the store and removes an unfinished build; what the error report calls.
  void close_all();

 private:
  bool confirmed();
  void prepare_build_file();
  void load_sources();
  void build_indexes();
  void put_in_place();
  void report_unmapped();
  void report_cut();

  console::Console& console_;
  std::optional<FolderLock> lock_;  // held until the run object goes
  std::optional<store::TableStore> store_;
  std::optional<OwnedFile> build_file_;
  bool building_ = false;  // the build file may exist and is not yet KAV.DBZ

  // Lines that held characters with no code page 850 form, and the first of them.
  std::size_t unmapped_lines_ = 0;
  struct SourceLine {
    std::string file;
    std::size_t line = 0;
  } first_unmapped_;
  // Lines longer than kLongestLine, read as their start, and the first of them.
  std::size_t cut_lines_ = 0;
  SourceLine first_cut_;
};

}  // namespace kav::kavgen
