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
  // Writes everything out, syncs it and renames it to the final name. Failure (and the final
  // name untouched) when any of that fails.
  void commit();

 private:
  std::string path_;
  std::string temporary_;
  std::ofstream out_;
  bool committed_ = false;
};

}  // namespace kav
