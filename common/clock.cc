#include "common/clock.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace kav {

Moment clock_now() {
  return std::chrono::system_clock::now();
}

std::optional<std::string> running_zone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') return std::string(tz);
  std::ifstream named("/etc/timezone");
  if (std::string zone; std::getline(named, zone) && !zone.empty()) return zone;
  std::error_code error;
  const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
  if (const std::size_t at = target.find("zoneinfo/"); !error && at != std::string::npos)
    return target.substr(at + 9);
  // No /etc/localtime at all: the C library counts in UTC.
  if (!std::filesystem::exists("/etc/localtime", error) && !error) return std::string("UTC0");
  return std::nullopt;
}

void use_zone(const std::string& zone) {
  // The zone's file is read at the first local date (local_date calls tzset), not here: most
  // runs of a program that opens the files never ask for one.
  setenv("TZ", zone.c_str(), 1);
}

}  // namespace kav
