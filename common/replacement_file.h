// A file written under a temporary name beside its final name and renamed into place when
// complete, so a failed write never leaves half a file under the final name.
#pragma once

#include <fstream>
#include <string>

namespace kav {

class ReplacementFile {
 public:
  // Creates the temporary file in the final file's directory. Failure when it cannot.
  explicit ReplacementFile(std::string path);
  // Removes the temporary file unless commit() put it in place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  std::ostream& stream() { return out_; }
  // Writes everything out, syncs it, gives it the permissions, owner and group of the file it
  // replaces, renames it to the final name and syncs the folder, so that the new name survives
  // a power loss. Failure when any of that fails: the final name is untouched unless only the
  // folder's sync failed.
  void commit();

 private:
  std::string path_;
  std::string temporary_;
  std::ofstream out_;
  bool committed_ = false;
};

}  // namespace kav
