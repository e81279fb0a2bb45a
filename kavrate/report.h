// What a command reports: a table of rows and notes (summary, warnings, what was not found),
// written as aligned text for a person, or as CSV or JSON for a program.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kav::rate {

enum class Format { Text, Csv, Json };

// "text", "csv" or "json"; anything else is refused by the command line before.
Format format_named(const std::string& name);

// A value in UTF-8, or none (written "-" as text, empty in CSV, null in JSON).
using Cell = std::optional<std::string>;

struct Report {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  std::vector<std::string> notes;
  // Columns whose cells are JSON texts, written into the JSON as values (lists, objects) and
  // as the text elsewhere.
  std::vector<std::string> json_columns{};
};

// Text: the table with a heading line, columns two blanks apart, then the notes, all on
// `out`. CSV: a heading record and the rows on `out`, the notes on `err`. JSON: one object
// {"rows": [{column: value, ...}], "notes": [...]} on `out`.
void write_report(const Report& report, Format format, std::ostream& out, std::ostream& err);

// 2451 as "2,451".
std::string grouped(std::int64_t value);

// A code page 850 text of the programs as UTF-8, and an optional one.
std::string shown(const std::string& cp850);
Cell shown(const std::optional<std::string>& cp850);

}  // namespace kav::rate
