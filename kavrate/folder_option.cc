#include "kavrate/folder_option.h"

#include <string>

#include "common/files.h"
#include "common/quoted_input.h"

namespace kav::kavrate {

const CLI::Validator kFolder(
    [](std::string& name) -> std::string {
      // "DIR/." is looked at through a link to a folder, and is missing under any other file.
      if (file_kind(name + "/.") == FileKind::Folder) return {};
      if (file_kind(name) == FileKind::Missing) return "no folder " + quoted_input(name);
      return quoted_input(name) + " is not a folder";
    },
    "DIR");

}  // namespace kav::kavrate
