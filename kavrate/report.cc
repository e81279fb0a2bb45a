#include "kavrate/report.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "common/cp850.h"
#include "rates/csv_fields.h"

namespace kav::rate {

namespace {

using Json = nlohmann::ordered_json;

// Characters on the screen: UTF-8 continuation bytes take no place of their own.
std::size_t display_width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

CellKind kind_of(const std::vector<CellKind>& kinds, std::size_t column) {
  return column < kinds.size() ? kinds[column] : CellKind::Text;
}

// The whole number a Count or Id cell holds; none for any other text.
std::optional<std::int64_t> whole_number(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string text_cell(const Cell& cell, CellKind kind) {
  if (!cell) return "-";
  if (kind == CellKind::Count) {
    if (const auto value = whole_number(*cell)) return figure(*value, Format::Text);
  }
  return *cell;
}

void write_text(const Report& report, std::ostream& out) {
  if (report.rows.empty()) return;
  std::vector<std::vector<std::string>> lines{report.columns};
  for (const auto& row : report.rows) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size(); ++i)
      cells.push_back(text_cell(row[i], kind_of(report.kinds, i)));
    lines.push_back(std::move(cells));
  }
  std::vector<std::size_t> widths(report.columns.size(), 0);
  for (const auto& cells : lines) {
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], display_width(cells[i]));
  }
  for (const auto& cells : lines) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      text += cells[i];
      if (i + 1 < cells.size() && i < widths.size())
        text.append(widths[i] - display_width(cells[i]) + 2, ' ');
    }
    out << text << '\n';
  }
}

// Each record is made in one text and written at once. A report of notes alone writes no record.
void write_csv(const Report& report, std::ostream& out) {
  if (report.columns.empty()) return;
  std::string line;
  auto end_record = [&] {
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    line.clear();
  };
  for (std::size_t i = 0; i < report.columns.size(); ++i) {
    if (i > 0) line += ',';
    rates::append_csv_field(line, report.columns[i], rates::Quoting::Always);
  }
  end_record();
  for (const auto& row : report.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += ',';
      rates::append_csv_field(line, row[i] ? std::string_view(*row[i]) : std::string_view(),
                              rates::Quoting::Always);
    }
    end_record();
  }
}

Json json_cell(const Cell& cell, CellKind kind) {
  if (!cell) return nullptr;
  if (kind == CellKind::Json) return Json::parse(*cell);
  if (kind != CellKind::Text) {
    if (const auto value = whole_number(*cell)) return *value;
  }
  return *cell;
}

Json json_rows(const std::vector<std::string>& columns, const std::vector<CellKind>& kinds,
               const std::vector<std::vector<Cell>>& rows) {
  Json array = Json::array();
  for (const auto& row : rows) {
    Json object = Json::object();
    for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i)
      object[columns[i]] = json_cell(row[i], kind_of(kinds, i));
    array.push_back(std::move(object));
  }
  return array;
}

void write_json(const Report& report, int status, std::ostream& out) {
  Json document = Json::object();
  document["rows"] = json_rows(report.columns, report.kinds, report.rows);
  document["notes"] = report.notes;
  document["status"] = status;
  for (const auto& field : report.fields) {
    if (field.value)
      document[field.name] = *field.value;
    else
      document[field.name] = nullptr;
  }
  for (const auto& table : report.tables)
    document[table.name] = json_rows(table.columns, table.kinds, table.rows);
  // Text that is not UTF-8 is replaced rather than thrown at.
  out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

Format format_named(const std::string& name) {
  if (name == "csv") return Format::Csv;
  if (name == "json") return Format::Json;
  return Format::Text;
}

void write_report(const Report& report, Format format, int status, std::ostream& out,
                  std::ostream& err) {
  switch (format) {
    case Format::Text:
      write_text(report, out);
      break;
    case Format::Csv:
      write_csv(report, out);
      break;
    case Format::Json:
      write_json(report, status, out);
      break;
  }
  write_notes(report.notes, err);
}

void write_notes(const std::vector<std::string>& notes, std::ostream& err) {
  // Standard error sends at once what it is given: the notes go as one piece, not two a note.
  std::string text;
  for (const auto& note : notes) {
    text += note;
    text += '\n';
  }
  err.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string figure(std::int64_t value, Format format) {
  if (format != Format::Text) return std::to_string(value);
  const std::string digits = std::to_string(value < 0 ? -value : value);
  // Built by appending: an insert into the digits trips a GCC 12 -Wrestrict false alarm.
  std::string text = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string shown(const std::string& cp850) {
  return cp850_to_utf8(cp850);
}

Cell shown(const std::optional<std::string>& cp850) {
  if (!cp850) return std::nullopt;
  return shown(*cp850);
}

}  // namespace kav::rate
