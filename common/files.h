// Steps on files by name (presence, removal, syncing, replacement): a name is used exactly as
// written, and one without a folder is in the current directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kav {

// A regular file of that name exists (a symbolic link to one counts; a directory does not).
bool file_exists(const std::string& name);

// As file_exists, and the user may execute it.
bool executable_exists(const std::string& name);

// Deletes the file: Failure "File not found" when there is none, "Path/File access error"
// when it may not be deleted.
void delete_file(const std::string& name);

// The absolute form of a name, its links, "." and ".." resolved as far as it exists, so that two
// names of one file give one path: Failure "Path/File access error" when it cannot be made (an
// empty name included).
std::string canonical_path(const std::string& name);

// Removes the file if it is there: Failure "Path/File access error" when one stays.
void remove_if_present(const std::string& name);

// Removes the file if it can, never failing: for the way out after a failure, where nothing may
// throw again and a file that cannot be removed stays.
void discard_file(const std::string& name) noexcept;

// Writes the file's data to the disk: Failure "Path/File access error" when it cannot be
// opened, "Device I/O error" when the write fails.
void sync_file(const std::string& name);

// Writes the folder's entries to the disk, so that a name made or changed in it survives a
// power loss; failures as sync_file.
void sync_folder(const std::string& name);

// Puts `from` in the place of `to` in one step (a reader sees the old file or the new, never
// neither), then syncs the folder of `to` so that the new name is on the disk. The data of
// `from` must be synced first. Failure "Path/File access error" when the rename fails, and the
// folder's sync failures after it (the rename has then happened).
void replace_atomically(const std::string& from, const std::string& to);

// What stands under a name that is there and is not a regular file, in words ("a symbolic
// link", "a folder", "a FIFO", "a character device", "a block device", "a socket"), the name
// itself looked at (a link is not followed); nothing for a regular file or a free name.
std::optional<std::string> non_regular_kind(const std::string& name);

// Failure "<name> is a FIFO; <writer> writes a regular file or a new name" unless the name is
// free or a regular file: nothing else is ever written over, nor written through.
void require_regular_or_new(const std::string& name, std::string_view writer);

// As replace_atomically, for a `to` that must be a regular file or free (require_regular_or_new
// just before the rename). A name found free is taken only while it is still free, so that
// nothing made there meanwhile is replaced unless it is a regular file. The rename never
// follows a link: whatever stands under `to` is replaced or refused, never written into.
void replace_regular_file(const std::string& from, const std::string& to, std::string_view writer);

// Nothing of that name is there, or a regular file or a symbolic link that the user may write
// over, in a folder the user may write.
bool may_be_replaced(const std::string& name);

// The folder a name is in: "." for a name without one.
std::string folder_of(const std::string& name);

// An exclusive advisory lock (flock) on a folder (the current directory unless named), held
// while the object lives and by no one else: one program at a time makes files of its own in
// the folder. Waits up to `wait` for another holder to let go, then Failure "Database file is
// locked by another program"; Failure "Path/File access error" when the folder cannot be opened.
class FolderLock {
 public:
  explicit FolderLock(std::chrono::milliseconds wait, const std::string& folder = ".");
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// A file made afresh under a name that must not exist yet (an existing file or a link there:
// Failure "Path/File access error"), and held open, so that its maker can tell later whether
// the name still leads to the very file it made, whoever else used the name meanwhile.
class OwnedFile {
 public:
  explicit OwnedFile(const std::string& name);
  ~OwnedFile();
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;

  // The name leads to this file.
  bool still_named() const;
  // Its data on the disk: Failure "Device I/O error".
  void sync() const;

 private:
  std::string name_;
  int fd_ = -1;
};
// What a name stands for, the name itself looked at (a symbolic link is not followed).
enum class FileKind { Missing, Regular, Link, Folder, Other };
FileKind file_kind(const std::string& name);

// The file's size in bytes (through a link); -1 when it cannot be read.
std::int64_t file_size(const std::string& name);

// Both names reach the same file (through links, or as hard links of one file).
bool same_file(const std::string& a, const std::string& b);

// Makes an empty file of that name, never through a symbolic link and never over anything
// that is there: Failure "Path/File access error" when that cannot be done.
void create_new_file(const std::string& name);

// Makes a file of that name as create_new_file does, writes the bytes into it and syncs it;
// failures as create_new_file and sync_file, after which the file is removed.
void write_new_file(const std::string& name, std::string_view bytes);

// Gives the file `to` the permissions, owner and group of the regular file `from`, as far as
// the process may set them (nothing when `from` is not a regular file).
void keep_owner_and_mode(const std::string& from, const std::string& to);

}  // namespace kav
