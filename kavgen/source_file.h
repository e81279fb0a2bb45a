// A generator source file, read line by line in code page 850.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kav::kavgen {

// The most of a line that is kept: no location line comes near it, and a longer one (a damaged
// file, a block of NUL bytes) is read as its first kLongestLine bytes, the rest passed over.
inline constexpr std::size_t kLongestLine = 1 << 20;

// Reads one source file in fixed-size chunks, so memory holds one chunk and at most
// kLongestLine of the current line whatever the file's size. A line ends at CR LF, CR or LF; the
// file ends at its physical end or at the first byte 26 (Ctrl-Z). Each line is decided by itself:
// valid UTF-8 is read as UTF-8 (NFC-composed), any other line as code page 850, so one stray byte
// does not turn a whole file; a byte order mark is dropped at the start of the file only.
//
// Failures: "File not found" for a missing file, "Path/File access error" for a directory, a
// file that is not a plain file (checked before it is opened, so a FIFO never blocks) or one
// that may not be read, "Device I/O error" when reading fails.
class SourceFile {
 public:
  explicit SourceFile(const std::string& name);
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // No line is left.
  bool at_end();
  // The next whole line, without its line end, in code page 850. Only after !at_end().
  void read_line(std::string& line);

  // The number (from 1) of the line read last, and how many of its characters had no code
  // page 850 form and were stored as "?".
  std::size_t line_number() const { return line_number_; }
  std::size_t unmapped() const { return unmapped_; }
  // Whether the line read last was longer than kLongestLine and is only its start.
  bool cut() const { return cut_; }

 private:
  // Makes at least one unread byte available unless the file has ended; false at the end.
  bool fill();
  void skip_line_feed_after_cr();

  std::string name_;
  int fd_ = -1;
  std::size_t line_number_ = 0;
  std::size_t unmapped_ = 0;
  bool cut_ = false;
  bool physical_end_ = false;
  bool pending_cr_ = false;  // a CR ended the last line; an LF right after it belongs to it
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string raw_line_;
};

}  // namespace kav::kavgen
