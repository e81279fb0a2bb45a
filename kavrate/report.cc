#include "kavrate/report.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "common/enum_names.h"
#include "rates/csv_fields.h"

namespace kav::kavrate {

namespace {

using Json = nlohmann::ordered_json;

constexpr NameTable<Format, 3> kFormatNames = {{
    {Format::Text, "text"},
    {Format::Csv, "csv"},
    {Format::Json, "json"},
}};

// Characters on the screen: UTF-8 continuation bytes take no place of their own.
std::size_t display_width(std::string_view text) {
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

// A text's record written at once.
void write_line(std::string& line, std::ostream& out) {
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  line.clear();
}

void append_csv_record(std::string& line, const std::vector<Cell>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    rates::append_csv_field(line, cells[i] ? std::string_view(*cells[i]) : std::string_view(),
                            rates::Quoting::Always);
  }
  line += "\r\n";
}

Json json_cell(const Cell& cell, CellKind kind) {
  if (!cell) return nullptr;
  if (kind == CellKind::Json) return Json::parse(*cell);
  if (kind != CellKind::Text) {
    if (const auto value = whole_number(*cell)) return *value;
  }
  return *cell;
}

Json json_row(const std::vector<std::string>& columns, const std::vector<CellKind>& kinds,
              const std::vector<Cell>& row) {
  Json object = Json::object();
  for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i)
    object[columns[i]] = json_cell(row[i], kind_of(kinds, i));
  return object;
}

Json json_rows(const std::vector<std::string>& columns, const std::vector<CellKind>& kinds,
               const std::vector<std::vector<Cell>>& rows) {
  Json array = Json::array();
  for (const auto& row : rows) array.push_back(json_row(columns, kinds, row));
  return array;
}

// Text that is not UTF-8 is replaced rather than thrown at.
std::string json_text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// A row object as the document's "rows" list holds it, two levels in.
void append_json_row(std::string& text, const Json& row) {
  constexpr std::string_view kIndent = "    ";
  text += kIndent;
  for (const char c : json_text(row)) {
    text += c;
    if (c == '\n') text += kIndent;
  }
}

}  // namespace

ReportWriter::ReportWriter(Format format, std::vector<std::string> columns,
                           std::vector<CellKind> kinds)
    : format_(format), columns_(std::move(columns)), kinds_(std::move(kinds)) {}

void ReportWriter::start_widths() {
  if (widths_.empty()) {
    for (const auto& column : columns_) widths_.push_back(display_width(column));
  }
}

void ReportWriter::widen(const std::vector<Cell>& cells) {
  if (format_ != Format::Text) return;
  start_widths();
  widths_known_ = true;
  for (std::size_t i = 0; i < cells.size() && i < widths_.size(); ++i)
    widths_[i] = std::max(widths_[i], display_width(text_cell(cells[i], kind_of(kinds_, i))));
}

void ReportWriter::row(const std::vector<Cell>& cells, std::ostream& out) {
  switch (format_) {
    case Format::Text:
      start_widths();
      if (widths_known_) {
        if (rows_ == 0) {
          text_cells_.assign(columns_.begin(), columns_.end());
          write_text_line(text_cells_, out);
        }
        std::vector<std::string> texts;
        texts.reserve(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i)
          texts.push_back(text_cell(cells[i], kind_of(kinds_, i)));
        text_cells_.assign(texts.begin(), texts.end());
        write_text_line(text_cells_, out);
        break;
      }
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string text = text_cell(cells[i], kind_of(kinds_, i));
        if (i < widths_.size()) widths_[i] = std::max(widths_[i], display_width(text));
        held_ += text;
        held_ends_.push_back(held_.size());
      }
      held_sizes_.push_back(cells.size());
      break;
    case Format::Csv:
      start(out);
      // A report without columns writes no record.
      if (columns_.empty()) break;
      append_csv_record(line_, cells);
      write_line(line_, out);
      break;
    case Format::Json:
      start(out);
      line_ += rows_ == 0 ? "\n" : ",\n";
      append_json_row(line_, json_row(columns_, kinds_, cells));
      write_line(line_, out);
      break;
  }
  ++rows_;
}

void ReportWriter::start(std::ostream& out) {
  if (started_) return;
  started_ = true;
  if (format_ == Format::Json) {
    line_ = "{\n  \"rows\": [";
  } else if (format_ == Format::Csv && !columns_.empty()) {
    append_csv_record(line_, std::vector<Cell>(columns_.begin(), columns_.end()));
  }
  write_line(line_, out);
}

void ReportWriter::finish(const Report& rest, int status, std::ostream& out) {
  switch (format_) {
    case Format::Text:
      write_text(out);
      break;
    case Format::Csv:
      start(out);
      break;
    case Format::Json: {
      start(out);
      Json tail = Json::object();
      tail["notes"] = rest.notes;
      tail["status"] = status;
      for (const auto& field : rest.fields) {
        if (field.value)
          tail[field.name] = *field.value;
        else
          tail[field.name] = nullptr;
      }
      for (const auto& table : rest.tables)
        tail[table.name] = json_rows(table.columns, table.kinds, table.rows);
      // The rows' list closed, then the rest of the document's members after a comma.
      line_ = rows_ == 0 ? "]," : "\n  ],";
      line_ += json_text(tail).substr(1);
      line_ += '\n';
      write_line(line_, out);
      break;
    }
  }
}

void ReportWriter::write_text_line(const std::vector<std::string_view>& cells, std::ostream& out) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line_ += cells[i];
    if (i + 1 < cells.size() && i < widths_.size()) {
      // A cell wider than its column was widened for is written whole, two blanks after it.
      const std::size_t shown = display_width(cells[i]);
      line_.append(std::max(widths_[i], shown) - shown + 2, ' ');
    }
  }
  line_ += '\n';
  write_line(line_, out);
}

void ReportWriter::write_text(std::ostream& out) {
  if (held_sizes_.empty()) return;
  text_cells_.assign(columns_.begin(), columns_.end());
  write_text_line(text_cells_, out);
  std::size_t cell = 0, start = 0;
  for (const std::size_t size : held_sizes_) {
    text_cells_.clear();
    for (const std::size_t end = cell + size; cell < end; ++cell) {
      text_cells_.push_back(std::string_view(held_).substr(start, held_ends_[cell] - start));
      start = held_ends_[cell];
    }
    write_text_line(text_cells_, out);
  }
}

Format format_named(const std::string& name) {
  return value_named(kFormatNames, name).value_or(Format::Text);
}

std::vector<std::string> format_names() {
  return names_of(kFormatNames);
}

void write_report(const Report& report, Format format, int status, std::ostream& out,
                  std::ostream& err) {
  ReportWriter writer(format, report.columns, report.kinds);
  for (const auto& row : report.rows) writer.row(row, out);
  writer.finish(report, status, out);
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

}  // namespace kav::kavrate
