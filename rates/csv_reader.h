// CSV files read through libcsv, record by record, with the line each record starts on, in
// bounded memory and in one pass over the bytes whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "rates/work_progress.h"

namespace kav::rates {

// No rate table comes near these: a field or a line longer is refused, never held whole.
inline constexpr std::size_t kFieldLimit = 4 * 1024;
// Bytes of a line without its line end; also of a record whose quoted fields span lines.
inline constexpr std::size_t kLineLimit = 64 * 1024;

struct CsvRecord {
  int line = 0;  // where the record starts; the first line is 1
  std::vector<std::string> fields;
  // Why the record could not be read as CSV (a quote inside an unquoted field, a quoted field
  // never closed, a field or a line over its limit, a NUL byte); empty when it was.
  std::string malformed;
};

// Reads fields separated by commas, quoted with double quotes (commas, doubled quotes and line
// ends inside), lines ended by LF, CR LF or CR, a UTF-8 byte order mark at the start. Lines
// that are blank or hold only empty fields are skipped. Reads in blocks and keeps at most a
// line of kLineLimit and a block, so memory does not grow with the file or with its lines: the
// rest of a longer line is passed over unkept, and that line is one malformed record.
//
// Text never holds a NUL byte: the line holding one is the last record, malformed, and nothing
// after it is read (a binary file, or UTF-16 text, ends within its first block).
class CsvReader {
 public:
  explicit CsvReader(std::istream& in);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next record; false at the end of the file.
  bool next(CsvRecord& record);
  // The line holding a NUL byte, where reading stopped; 0 while none was met.
  int not_text_line() const;
  // From now on each block read is reported as done of total bytes (0 when the size is not
  // known), also while a long line is passed over.
  void report_to(WorkProgress* progress, std::uint64_t total);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kav::rates
