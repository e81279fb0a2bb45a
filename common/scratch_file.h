// A file of the program's own for what is written before it is known to be wanted: made in the
// folder of temporary files (TMPDIR, else /tmp) and given no name there, so that it is gone
// when closed, whatever ends the program.
#pragma once

#include <fstream>
#include <ostream>

namespace kav {

class ScratchFile {
 public:
  // Failure when none can be made.
  ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::ostream& stream() { return file_; }
  // Writes everything written so far, from the start, to `out`; Failure when the scratch
  // file cannot be written or read back.
  void copy_to(std::ostream& out);

 private:
  std::fstream file_;
};

}  // namespace kav
