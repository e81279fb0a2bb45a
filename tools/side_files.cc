#include "tools/side_files.h"

#include "common/ascii.h"
#include "common/failure.h"
#include "common/files.h"
#include "store/connection_options.h"
#include "store/replaced_file.h"
#include "store/sqlite_handle.h"

namespace kav::tools {

namespace {

// The file name's stem in lower case with the extension, in the file's folder.
std::string side_name(const std::string& file, const std::string& extension) {
  const auto slash = file.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string stem = file.substr(start);
  const auto dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  return file.substr(0, start) + ascii_lower(stem) + extension;
}

// Holds an old file of the name while it is replaced; a backup must be a database.
std::unique_ptr<store::ReplacedFileHold> hold_old(const std::string& name, Replacing what) {
  if (file_kind(name) == FileKind::Missing) return std::make_unique<store::ReplacedFileHold>(name);
  if (const auto kind = non_regular_kind(name))
    throw Failure(name + " is " + *kind + ", which is never replaced");
  try {
    auto hold = std::make_unique<store::ReplacedFileHold>(name);
    if (what == Replacing::Backup && !hold->readable())
      throw Failure(name + " is not a database, so it is not taken for an old backup");
    return hold;
  } catch (const Failure& failure) {
    if (store::is_lock_failure(failure)) throw Failure(name + " is in use by another program");
    throw;
  }
}

}  // namespace

std::chrono::milliseconds folder_wait() {
  return store::program_connection_options().busy_timeout;
}

std::string backup_name(const std::string& file) {
  return side_name(file, ".bak");
}

std::string damaged_copy_name(const std::string& file) {
  return side_name(file, ".dmg");
}

std::string making_name(const std::string& name) {
  return name + ".new";
}

std::string repair_copy_name(const std::string& file) {
  return file + ".repair";
}

void remove_stale(const std::string& path) {
  // A leftover regular file or link is removed; a folder or a device is no leftover.
  if (file_kind(path) != FileKind::Link) {
    if (const auto kind = non_regular_kind(path))
      throw Failure(path + " is " + *kind + " and stands in the way");
  }
  remove_if_present(path);
  remove_if_present(path + "-journal");
}

void check_replaceable(const std::string& name, Replacing what) {
  hold_old(name, what);
}

void put_in_place(const std::string& name, Replacing what) {
  const auto old_file = hold_old(name, what);
  replace_atomically(making_name(name), name);
}

}  // namespace kav::tools
