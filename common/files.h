// Files named without a directory, in the current directory, exactly as written.
#pragma once

#include <chrono>
#include <string>

namespace kav {

// A regular file of that name exists (a symbolic link to one counts; a directory does not).
bool file_exists(const std::string& name);

// As file_exists, and the user may execute it.
bool executable_exists(const std::string& name);

// Deletes the file: Failure "File not found" when there is none, "Path/File access error"
// when it may not be deleted.
void delete_file(const std::string& name);

// Removes the file if it is there: Failure "Path/File access error" when it stays.
void remove_if_present(const std::string& name);

// Renames a file over another in one step: Failure "Path/File access error".
void rename_file(const std::string& from, const std::string& to);

// Writes the current directory's entries to the disk, so that a rename survives a power loss:
// Failure "Device I/O error".
void sync_current_folder();

// An exclusive advisory lock (flock) on the current directory, held while the object lives and
// by no one else: one program of a kind at a time in a folder. Waits up to `wait` for another
// holder to let go, then Failure "Database file is locked by another program"; Failure
// "Path/File access error" when the directory cannot be opened.
class FolderLock {
 public:
  explicit FolderLock(std::chrono::milliseconds wait);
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

}  // namespace kav
