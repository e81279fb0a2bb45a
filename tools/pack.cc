#include "tools/pack.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "tools/tool_database.h"

namespace kav::tools {

std::string backup_name(const std::string& file) {
  const auto slash = file.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string stem = file.substr(start);
  const auto dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return file.substr(0, start) + stem + ".bak";
}

namespace {

void write_backup(ToolDatabase& db, const std::string& backup) {
  try {
    ToolDatabase copy(backup, ToolDatabase::Open::Create);
    copy_database(db, copy);
  } catch (const ToolError& error) {
    // A half-written backup must not pass for one.
    unlink(backup.c_str());
    unlink((backup + "-journal").c_str());
    throw ToolError("the backup " + backup + " cannot be written (" + error.what() + ")");
  }
}

}  // namespace

int pack_file(const std::string& file, std::ostream& report) {
  try {
    ToolDatabase db(file, ToolDatabase::Open::Existing);
    // Reading the schema first turns a damaged or foreign file into a clear failure before
    // anything is written.
    db.texts("SELECT count(*) FROM main.sqlite_schema");
    const std::int64_t before = file_size(file);
    const std::string backup = backup_name(file);
    write_backup(db, backup);
    // Shown before the compaction, which is the long part.
    report << file << ": backup written to " << backup << "." << std::endl;
    if (db.read_only()) throw ToolError("the file may not be written; it is left as it was");
    try {
      db.exec("VACUUM");
    } catch (const ToolError& error) {
      throw ToolError(std::string("cannot be compacted (") + error.what() +
                      "); it is left as it was");
    }
    report << file << ": packed from " << before << " to " << file_size(file) << " bytes.\n";
    return EXIT_SUCCESS;
  } catch (const ToolError& error) {
    report << file << ": " << error.what() << "\n";
    return EXIT_FAILURE;
  }
}

}  // namespace kav::tools
