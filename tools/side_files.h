// The files the maintenance tools keep beside a database file. Each is written under a name of
// its own while it is made and renamed into place only when complete, so a file of the final
// name is always whole; the next run removes what a killed run left half-written.
#pragma once

#include <chrono>
#include <string>

namespace kav::tools {

// How long a tool waits for another program that holds the file's folder (FolderLock,
// common/files.h): as long as the store waits for a locked file
// (store::program_connection_options()). Each tool holds the folder from before it removes what
// a killed run left to its end, so that a second run on the same file never takes the side
// files of a run still going for stale ones, nor puts them in place.
std::chrono::milliseconds folder_wait();

// The backup's name: the file name's stem in lower case with ".bak", in the file's folder
// ("KAV.DBZ" gives "kav.bak").
std::string backup_name(const std::string& file);

// The damaged original's name, kept by the repair: the stem with ".dmg" ("kav.dmg").
std::string damaged_copy_name(const std::string& file);

// The name a side file is made under ("kav.bak.new").
std::string making_name(const std::string& name);

// The name of the repair's fresh copy of a file ("KAV.DBZ.repair").
std::string repair_copy_name(const std::string& file);

// Removes what a killed run left under one of the names above. Failure when something that is
// not a file stands there.
void remove_stale(const std::string& path);

// A side file of the final name must be a regular file to be replaced, and for a backup a
// database that no other program uses: a link, a folder or anything else is never replaced.
// Failure with a message that names the file and what it is.
enum class Replacing { Backup, DamagedCopy };
void check_replaceable(const std::string& name, Replacing what);

// Puts the complete file made under the making name in place under the final name, holding an
// old file of that name so that no journal of it is left beside the new one; the folder is
// synced. Failures as check_replaceable, and those of the rename.
void put_in_place(const std::string& name, Replacing what);

}  // namespace kav::tools
