#include "kavrate/report.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/cp850.h"
#include "rates/csv_fields.h"

namespace kav::rate {

namespace {

// Characters on the screen: UTF-8 continuation bytes take no place of their own.
std::size_t display_width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string text_cell(const Cell& cell) {
  return cell.value_or("-");
}

void write_text(const Report& report, std::ostream& out) {
  if (!report.rows.empty()) {
    std::vector<std::size_t> widths;
    for (const auto& column : report.columns) widths.push_back(display_width(column));
    for (const auto& row : report.rows) {
      for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
        widths[i] = std::max(widths[i], display_width(text_cell(row[i])));
    }
    auto line = [&](const std::vector<std::string>& cells) {
      std::string text;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        text += cells[i];
        if (i + 1 < cells.size()) text.append(widths[i] - display_width(cells[i]) + 2, ' ');
      }
      out << text << '\n';
    };
    line(report.columns);
    for (const auto& row : report.rows) {
      std::vector<std::string> cells;
      for (const auto& cell : row) cells.push_back(text_cell(cell));
      line(cells);
    }
  }
  for (const auto& note : report.notes) out << note << '\n';
}

// Each record is made in one text and written at once.
void write_csv(const Report& report, std::ostream& out, std::ostream& err) {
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
  // Standard error sends at once what it is given: the notes go as one piece, not two a note.
  std::string notes;
  for (const auto& note : report.notes) {
    notes += note;
    notes += '\n';
  }
  err.write(notes.data(), static_cast<std::streamsize>(notes.size()));
}

void write_json(const Report& report, std::ostream& out) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : report.rows) {
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < row.size() && i < report.columns.size(); ++i) {
      if (row[i])
        object[report.columns[i]] = *row[i];
      else
        object[report.columns[i]] = nullptr;
    }
    rows.push_back(std::move(object));
  }
  const nlohmann::json document = {{"rows", rows}, {"notes", report.notes}};
  // Text that is not UTF-8 is replaced rather than thrown at.
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

Format format_named(const std::string& name) {
  if (name == "csv") return Format::Csv;
  if (name == "json") return Format::Json;
  return Format::Text;
}

void write_report(const Report& report, Format format, std::ostream& out, std::ostream& err) {
  switch (format) {
    case Format::Text:
      write_text(report, out);
      break;
    case Format::Csv:
      write_csv(report, out, err);
      break;
    case Format::Json:
      write_json(report, out);
      break;
  }
}

std::string grouped(std::int64_t value) {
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
