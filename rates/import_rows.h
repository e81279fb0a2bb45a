// A rate table read row by row into what it asks for: which zip codes, which rate, at which
// priority; each row that cannot be read as its format is refused with its line and why.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "rates/csv_reader.h"
#include "rates/rate_part.h"
#include "rates/rate_table_formats.h"
#include "rates/rate_units.h"
#include "rates/work_progress.h"
#include "rates/zip_patterns.h"

namespace kav::rates {

struct ImportRow {
  int line = 0;
  std::string state;                // upper case; empty for every state
  std::vector<ZipPattern> zips;     // empty for every zip code of the state
  std::vector<std::string> cities;  // code page 850; empty for every city
  RateUnits rate = 0;
  int priority = 1;  // rows of different priorities for one zip code add up
  // The parts of the rate a vendor's row gives (a part of 0 is none), state first; code page
  // 850. A county part is named by the zip code's county where it is read.
  std::vector<RatePart> parts{};
  std::string name{};  // a shop's name of the rate ("Sales Tax"), code page 850
};

struct RowError {
  int line = 0;
  std::string reason;
};

// A rate table file: its header line read at the start, in the given format or the one the
// header names.
class ImportFile {
 public:
  // Failure when the file is empty, the header fits no format (and none is given) or lacks a
  // column the format needs.
  ImportFile(std::istream& in, std::optional<TableFormat> format);

  TableFormat format() const { return columns_.format; }

  enum class Next { Row, Refused, End };
  // The next row, or the next refused row in error.
  Next next(ImportRow& row, RowError& error);

  // The line holding a NUL byte, where reading stopped: the file is not text. 0 while none was
  // met.
  int not_text_line() const { return reader_.not_text_line(); }
  // Reading reported to the progress as it goes, of total bytes (0 when not known).
  void report_to(WorkProgress* progress, std::uint64_t total) {
    reader_.report_to(progress, total);
  }

 private:
  CsvReader reader_;
  ColumnMap columns_;
  CsvRecord record_;
};

}  // namespace kav::rates
