// A file written under a temporary name beside its final name and renamed into place when
// complete, so a failed write never leaves half a file under the final name. The final name is
// a regular file or a new name: a device, a FIFO, a folder or a link there is refused, never
// replaced nor written through.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace kav {

class ReplacementFile {
 public:
  // Creates the temporary file in the final file's directory. Failure when it cannot, and
  // before it is made when the final name is neither a regular file nor free (the message
  // says what is there and that `writer`, such as "--output", writes only those).
  explicit ReplacementFile(std::string path, std::string_view writer = "this program");
  // Removes the temporary file unless commit() put it in place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  std::ostream& stream() { return out_; }
  // Writes everything out, syncs it, gives it the permissions, owner and group of the file it
  // replaces, renames it to the final name and syncs the folder, so that the new name survives
  // a power loss. Failure when any of that fails, or when something other than a regular file
  // has come under the final name meanwhile: the final name is untouched unless only the
  // folder's sync failed.
  void commit();

 private:
  std::string path_;
  std::string writer_;
  std::string temporary_;
  std::ofstream out_;
  bool committed_ = false;
};

}  // namespace kav
