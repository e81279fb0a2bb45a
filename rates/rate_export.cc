#include "rates/rate_export.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "common/cp850.h"
#include "common/enum_names.h"
#include "common/failure.h"
#include "rates/csv_fields.h"
#include "rates/formula_cells.h"
#include "rates/zip_states.h"

namespace kav::rates {

namespace {

// The rate of each kind of part, in the order state, county, city, special; empty texts for a
// kind the parts lack. The special districts are one rate together.
std::array<std::string, 4> rate_of_kinds(const std::vector<RatePart>& parts) {
  std::array<std::optional<RateUnits>, 4> sums{};
  for (const RatePart& part : parts) {
    auto& sum = sums[static_cast<std::size_t>(part.kind)];
    sum = sum.value_or(0) + part.rate;
  }
  std::array<std::string, 4> texts;
  for (std::size_t i = 0; i < sums.size(); ++i)
    if (sums[i]) texts[i] = units_text(*sums[i]);
  return texts;
}

// The names of each kind of part, the special districts' joined by " + ".
std::array<std::string, 4> names_of_kinds(const std::vector<RatePart>& parts) {
  std::array<std::string, 4> names;
  for (const RatePart& part : parts) {
    auto& name = names[static_cast<std::size_t>(part.kind)];
    name += (name.empty() ? "" : " + ") + part.name;
  }
  return names;
}

void append_without_nul(std::string& to, std::string_view text) {
  for (const char c : text)
    if (c != '\0') to += c;
}

// Appends a row's cells to a line, each after a comma but the first: the numbers (rate,
// priority, compound, shipping) as they are, being ours and never starting like a formula; the
// texts neutralised where a spreadsheet would take one for a formula (formula_cells.h) unless
// the options ask for them as they are. Text never holds a NUL byte, and the import stops at
// one as at a file that is not text: a text damaged so is written without them, then
// neutralised.
class CellsOfLine {
 public:
  CellsOfLine(std::string& line, Quoting quoting, bool raw_cells)
      : line_(line), quoting_(quoting), raw_cells_(raw_cells) {}

  CellsOfLine& number(std::string_view cell) {
    comma();
    append_csv_field(line_, cell, quoting_);
    return *this;
  }

  CellsOfLine& text(std::string_view cell) {
    comma();
    const std::string_view plain = without_nul(cell);
    // Only a cell that needs the apostrophe is copied.
    if (raw_cells_ || !starts_like_formula(plain))
      append_csv_field(line_, plain, quoting_);
    else
      append_csv_field(line_, neutralised_cell(plain), quoting_);
    return *this;
  }

  void end() { line_ += '\n'; }

 private:
  void comma() {
    if (!first_) line_ += ',';
    first_ = false;
  }

  // The cell without its NUL bytes; valid until the next call.
  std::string_view without_nul(std::string_view cell) {
    if (cell.find('\0') == std::string_view::npos) return cell;
    kept_.clear();
    append_without_nul(kept_, cell);
    return kept_;
  }

  std::string& line_;
  Quoting quoting_;
  bool raw_cells_;
  bool first_ = true;
  std::string kept_;
};

void append_woocommerce_split(std::string& lines, const ExportRow& row,
                              const ExportOptions& options) {
  const auto rates = rate_of_kinds(*row.parts);
  const auto names = names_of_kinds(*row.parts);
  for (std::size_t kind = 0; kind < rates.size(); ++kind) {
    if (rates[kind].empty()) continue;
    CellsOfLine(lines, Quoting::WhenNeeded, options.raw_cells)
        .number("US")
        .text(row.state)
        .text(row.zip)
        .text(options.with_city ? std::string_view(row.cities) : "")
        .number(rates[kind])
        .text(names[kind])
        .number(std::to_string(kind + 1))
        .number("0")
        .number(options.shipping ? "1" : "0")
        .number("")
        .end();
  }
}

// Appends the row's lines in the format, rates in our form 9.7500.
void append_row_text(std::string& lines, const ExportRow& row, const ExportOptions& options) {
  const std::string rate = units_text(row.rate);
  switch (options.format) {
    case ExportFormat::Csv: {
      CellsOfLine cells(lines, Quoting::WhenNeeded, options.raw_cells);
      cells.text(row.zip).text(row.state).text(row.cities).text(row.county).number(rate);
      if (options.parts) {
        const auto parts = row.parts ? rate_of_kinds(*row.parts) : std::array<std::string, 4>{};
        for (const std::string& part : parts) cells.number(part);
      }
      cells.end();
      return;
    }
    case ExportFormat::WooCommerce:
      if (options.split && row.parts && !row.parts->empty()) {
        append_woocommerce_split(lines, row, options);
        return;
      }
      CellsOfLine(lines, Quoting::WhenNeeded, options.raw_cells)
          .number("US")
          .text(row.state)
          .text(row.zip)
          .text(options.with_city ? std::string_view(row.cities) : "")
          .number(rate)
          .text(options.tax_name)
          .number("1")
          .number("0")
          .number(options.shipping ? "1" : "0")
          .number("")
          .end();
      return;
    case ExportFormat::Magento: {
      // Magento writes a rate of any state as State "*". The code names the zip code, so a
      // re-import into the shop updates the rate; it starts with "US-", never like a formula.
      const std::string_view state = row.state.empty() ? std::string_view("*") : row.state;
      std::string code = "US-";
      append_without_nul(code, state);
      code += '-';
      append_without_nul(code, row.zip);
      code += "-Rate 1";
      CellsOfLine(lines, Quoting::Always, options.raw_cells)
          .number(code)
          .number("US")
          .text(state)
          .text(row.zip)
          .number(rate)
          .number("")
          .number("")
          .number("")
          .end();
      return;
    }
    case ExportFormat::Json:
      break;
  }
  const nlohmann::ordered_json object = {{"zip", row.zip},
                                         {"state", row.state},
                                         {"city", row.cities},
                                         {"county", row.county},
                                         {"rate", rate}};
  lines += object.dump();
}

// The state the row shows: the first of the zip code's states that the options keep, or any
// (empty when none is known) without a filter; nothing when the filter keeps none of them.
std::optional<std::string> shown_state(std::span<const std::string> states,
                                       const ExportOptions& options) {
  if (options.states.empty()) return states.empty() ? std::string() : states.front();
  for (const std::string& state : states) {
    if (has_state(options.states, state)) return state;
  }
  return std::nullopt;
}

// The header line the format starts with (none for JSON).
std::string export_header(const ExportOptions& options) {
  switch (options.format) {
    case ExportFormat::Csv:
      return options.parts ? "zip,state,city,county,rate,state_rate,county_rate,city_rate,"
                             "special_rate\n"
                           : "zip,state,city,county,rate\n";
    case ExportFormat::WooCommerce:
      return "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,"
             "Shipping,Tax class\n";
    case ExportFormat::Magento:
      return "\"Code\",\"Country\",\"State\",\"Zip/Post Code\",\"Rate\",\"Zip/Post is Range\","
             "\"Range From\",\"Range To\"\n";
    case ExportFormat::Json:
      break;
  }
  return {};
}

constexpr NameTable<ExportFormat, 4> kExportFormatNames = {{
    {ExportFormat::Csv, "csv"},
    {ExportFormat::WooCommerce, "woocommerce"},
    {ExportFormat::Magento, "magento"},
    {ExportFormat::Json, "json"},
}};

}  // namespace

std::string_view export_format_name(ExportFormat format) {
  return name_of(kExportFormatNames, format);
}

std::optional<ExportFormat> export_format_named(std::string_view name) {
  return value_named(kExportFormatNames, name);
}

std::vector<std::string> export_format_names() {
  return names_of(kExportFormatNames);
}

bool fill_export_row(ExportRow& row, const LocationZip* location, std::string_view zip,
                     std::string_view tax_num, const ExportOptions& options) {
  const auto state = shown_state(zip_states(location, zip), options);
  if (!state) return false;
  // The zip code is a text of the file like the others: any byte of code page 850 may stand in
  // it, which JSON and UTF-8 readers need as UTF-8.
  std::string converted;
  const auto put = [&](std::string& to, std::string_view text) {
    to.assign(cp850_as_utf8(text, converted));
  };
  put(row.zip, zip);
  put(row.state, *state);
  row.cities.clear();
  row.county.clear();
  row.rate = stored_units(tax_num);
  row.parts.reset();
  if (location) {
    for (const std::string& city : location->cities) {
      if (!row.cities.empty()) row.cities += ';';
      row.cities += cp850_to_utf8(city);
    }
    put(row.county, location->county);
  }
  return true;
}

std::optional<ExportRow> export_row(const LocationZip* location, std::string_view zip,
                                    std::string_view tax_num, const ExportOptions& options) {
  ExportRow row;
  if (!fill_export_row(row, location, zip, tax_num, options)) return std::nullopt;
  return row;
}

std::vector<ExportRow> export_rows(const LocationTable& locations, const CurrentRates& rates,
                                   const ExportOptions& options) {
  std::vector<ExportRow> rows;
  for (const auto& [zip, tax_num] : rates) {
    if (tax_num.empty()) continue;
    if (auto row = export_row(locations.find(zip), zip, tax_num, options))
      rows.push_back(std::move(*row));
  }
  std::sort(rows.begin(), rows.end(),
            [](const ExportRow& a, const ExportRow& b) { return a.zip < b.zip; });
  return rows;
}

void add_export_doubts(const std::string& zip, RateUnits rate, bool state_known,
                       std::vector<ExportDoubt>& doubts) {
  // The import's own checks of a row, in its words.
  if (rate < 0 || rate > kHighestRate)
    doubts.push_back({zip, "rate " + units_text(rate) + " lies outside 0 to 20 percent"});
  if (!state_known) doubts.push_back({zip, "zip code " + zip + std::string(kNoKnownState)});
}

std::vector<ExportDoubt> export_doubts(const std::vector<ExportRow>& rows) {
  std::vector<ExportDoubt> doubts;
  for (const ExportRow& row : rows)
    add_export_doubts(row.zip, row.rate, !row.state.empty(), doubts);
  return doubts;
}

ExportWriter::ExportWriter(const ExportOptions& options, std::ostream& out, std::uint64_t total,
                           WorkProgress* progress)
    : options_(options), out_(out), total_(total), progress_(progress) {
  lines_ = options_.format == ExportFormat::Json ? "[" : export_header(options_);
}

void ExportWriter::add(const ExportRow& row) {
  if (options_.format == ExportFormat::Json) lines_ += written_ == 0 ? "\n  " : ",\n  ";
  append_row_text(lines_, row, options_);
  // The rows go out a block at a time, not through the stream's calls a row.
  if (lines_.size() >= kBlock) {
    out_.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
    lines_.clear();
  }
  ++written_;
  if (progress_) progress_->advanced(written_, total_);
}

std::uint64_t ExportWriter::finish() {
  if (options_.format == ExportFormat::Json) lines_ += written_ == 0 ? "]\n" : "\n]\n";
  out_.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
  lines_.clear();
  if (!out_) throw Failure("The export could not be written");
  return written_;
}

std::uint64_t write_export(const std::vector<ExportRow>& rows, const ExportOptions& options,
                           std::ostream& out, WorkProgress* progress) {
  ExportWriter writer(options, out, rows.size(), progress);
  for (const ExportRow& row : rows) writer.add(row);
  return writer.finish();
}

}  // namespace kav::rates
