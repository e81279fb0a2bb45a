// What a command reports: a table of rows and notes (summary, warnings, refusals, what was not
// found), written as aligned text for a person, or as CSV or JSON for a program. The rows go to
// standard output and the notes to standard error in every format; JSON's one document holds
// the notes as well, with the run's status and the report's figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kav::kavrate {

enum class Format { Text, Csv, Json };

// "text", "csv" or "json"; anything else is refused by the command line before.
Format format_named(const std::string& name);
// Every format's name: text, csv, json.
std::vector<std::string> format_names();

// A value in UTF-8, or none (written "-" as text, empty in CSV, null in JSON).
using Cell = std::optional<std::string>;

// How a column's cells are written. A Count or an Id holds the digits of a whole number and is
// a JSON number; a Count is grouped for a person in text ("2,425"), an Id never ("batch 1234").
// A Text cell, rates among them ("7.2500"), is a JSON string. A Json cell holds a JSON text (a
// list, an object), written in JSON as that value and elsewhere as the text.
enum class CellKind { Text, Count, Id, Json };

// A table beside the rows, in JSON alone (an import's findings, which the notes also say).
struct ReportTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<CellKind> kinds;  // by column; a column past the end is Text
  std::vector<std::vector<Cell>> rows;
};

// A figure of the whole report, a JSON number or null beside "rows" and "notes": "batch",
// "changed", "id".
struct ReportField {
  std::string name;
  std::optional<std::int64_t> value;
};

struct Report {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  std::vector<std::string> notes;
  std::vector<CellKind> kinds;  // by column; a column past the end is Text
  std::vector<ReportField> fields;
  std::vector<ReportTable> tables;
};

// A report written as its rows come, each stream through its own buffer: a CSV or JSON row is
// written at once, while text holds its cells to the end, a column being as wide as its widest
// cell, unless the columns' widths were made known before the rows (widen). The same bytes as
// write_report of the same rows.
class ReportWriter {
 public:
  ReportWriter(Format format, std::vector<std::string> columns, std::vector<CellKind> kinds);

  // Text: the cells of a row to come, but for its last column (never padded), widen their
  // columns now; once any row is widened so, every row must have been, and rows are written
  // as they come instead of held. Nothing in the other formats.
  void widen(const std::vector<Cell>& cells);
  void row(const std::vector<Cell>& cells, std::ostream& out);
  // Writes what is left: the text's table; the CSV heading of a report without rows; the JSON
  // document's end, with the notes, the status, the figures and the tables of `rest`.
  void finish(const Report& rest, int status, std::ostream& out);

 private:
  // The CSV heading or the JSON document's opening, once.
  void start(std::ostream& out);
  void write_text(std::ostream& out);
  void write_text_line(const std::vector<std::string_view>& cells, std::ostream& out);
  void start_widths();

  Format format_;
  std::vector<std::string> columns_;
  std::vector<CellKind> kinds_;
  // Text's cells held one after another in one text, where each ends, and each row's count of
  // them: a few bytes a cell beyond its own; the columns' widths so far.
  std::string held_;
  std::vector<std::size_t> held_ends_;
  std::vector<std::size_t> held_sizes_;
  std::vector<std::size_t> widths_;
  bool widths_known_ = false;  // by widen, before the rows
  std::vector<std::string_view> text_cells_;
  std::string line_;
  std::size_t rows_ = 0;
  bool started_ = false;
};

// The rows on `out`: text, the table with a heading line and columns two blanks apart (nothing
// without rows); CSV, a heading record and the rows. The notes on `err`, one a line. JSON: one
// object {"rows": [{column: value, ...}], "notes": [...], "status": N, field: value, ...} on
// `out`, the notes on `err` too.
void write_report(const Report& report, Format format, int status, std::ostream& out,
                  std::ostream& err);

// The notes on `err`, one a line, in one write.
void write_notes(const std::vector<std::string>& notes, std::ostream& err);

// A count as the format writes it: "2,425" in text for a person, "2425" in CSV and JSON.
std::string figure(std::int64_t value, Format format);

}  // namespace kav::kavrate
