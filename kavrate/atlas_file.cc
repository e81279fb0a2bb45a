/*
 * Finds the county shapes by trying places in a fixed order and stopping at the first that serves;
 * only when none does is a Failure thrown.
 */
#include "kavrate/atlas_file.h"

#include <filesystem>
#include <system_error>

#include "common/failure.h"
#include "common/files.h"

namespace kav::kavrate {

namespace {

constexpr const char* kAtlasName = "us-atlas/counties-albers-10m.json";

// The installed file: PREFIX/share/kav/... for the program PREFIX/bin/kavrate.
std::string installed_atlas() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  // An empty path tells atlas_file() that there is no installed place to try, so the search goes
  // on to the source tree.
  if (error) return {};
  // The first parent_path() drops the program's name, the second its folder: /usr/bin/kavrate
  // gives /usr and then /usr/share/kav/us-atlas/counties-albers-10m.json.
  return (program.parent_path().parent_path() / "share" / "kav" / kAtlasName).string();
}

}  // namespace

std::string atlas_file(const std::string& given) {
  if (!given.empty()) return given;
  const std::string installed = installed_atlas();
  if (!installed.empty() && file_exists(installed)) return installed;
  const std::string built_from = std::string(KAV_SOURCE_DATA_DIR) + "/" + kAtlasName;
  if (file_exists(built_from)) return built_from;
  throw Failure(std::string("The county shapes ") + kAtlasName +
                " can not be located (give --atlas FILE)");
}

}  // namespace kav::kavrate
