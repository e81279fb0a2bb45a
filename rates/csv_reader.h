// CSV files read through libcsv, record by record, with the line each record starts on.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "rates/layer.h"

namespace kav::rates {

struct CsvRecord {
  int line = 0;  // where the record starts; the first line is 1
  std::vector<std::string> fields;
  // Why the record could not be read as CSV (a quote inside an unquoted field, a quoted field
  // never closed); empty when it was.
  std::string malformed;
};

// Reads fields separated by commas, quoted with double quotes (commas, doubled quotes and line
// ends inside), lines ended by LF, CR LF or CR, a UTF-8 byte order mark at the start. Lines
// that are blank or hold only empty fields are skipped. Reads in blocks, so memory does not
// grow with the file.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next record; false at the end of the file.
  bool next(CsvRecord& record);
  // The bytes read from the stream so far.
  std::uint64_t bytes_read() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kav::rates
