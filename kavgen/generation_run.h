// The generation run: confirmation, load of the eight source files with its progress display,
// the five indexes, and the new KAV.DBZ put in place of the old one.
#pragma once

#include <optional>
#include <string>

#include "store/table_store.h"

namespace kav::console {
class Console;
}

namespace kav::gen {

// The new database is built under this name beside KAV.DBZ and renamed over it only when it is
// complete, so a failed run leaves the old file as it was.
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

  console::Console& console_;
  std::optional<store::TableStore> store_;
  bool building_ = false;  // the build file may exist and is not yet KAV.DBZ
};

}  // namespace kav::gen
