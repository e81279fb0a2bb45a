// What one run of kavrate says, gathered while the command works and written at its end: the
// rows on standard output (a command with many rows writes them as they come), the notes on
// standard error, and with JSON exactly one document on standard output, also when the command
// refuses or fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kavrate/report.h"

namespace kav::kavrate {

class CommandOutput {
 public:
  explicit CommandOutput(Format format) : format_(format) {}

  Format format() const { return format_; }
  // The report the command fills; its rows, notes and figures are written by finish.
  Report& report() { return report_; }
  void note(std::string note) { report_.notes.push_back(std::move(note)); }
  // The part's rows, figures and tables become the report's; its notes follow those noted.
  void add(Report part);
  // The rows go to standard output as they come, in the columns given, and are not kept: a
  // report of any length in little memory. The notes and figures still wait for finish.
  void stream_rows(std::vector<std::string> columns, std::vector<CellKind> kinds);
  // The cells of a row to come, made known before the rows, so that text too writes each
  // row as it comes (ReportWriter::widen).
  void widen(const std::vector<Cell>& cells);
  // A row of the stream.
  void row(const std::vector<Cell>& cells);
  // Standard output carries the command's own data (an export's rate table): the report's notes
  // go to standard error alone, and no document is written.
  void give_up_standard_output() { standard_output_taken_ = true; }
  // Writes the report with the run's status, once; later calls write nothing. Returns the status.
  int finish(int status);

 private:
  Format format_;
  Report report_;
  std::optional<ReportWriter> stream_;
  bool standard_output_taken_ = false;
  bool finished_ = false;
};

}  // namespace kav::kavrate
