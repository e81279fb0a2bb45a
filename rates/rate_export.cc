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

template <typename Text>
std::string woocommerce_split(const ExportRow& row, const ExportOptions& options,
                              const Text& text) {
  const auto rates = rate_of_kinds(*row.parts);
  const auto names = names_of_kinds(*row.parts);
  std::string lines;
  for (std::size_t kind = 0; kind < rates.size(); ++kind) {
    if (rates[kind].empty()) continue;
    const std::string priority = std::to_string(kind + 1);
    lines +=
        csv_line({"US", text(row.state), text(row.zip), options.with_city ? text(row.cities) : "",
                  rates[kind], text(names[kind]), priority, "0", options.shipping ? "1" : "0", ""},
                 Quoting::WhenNeeded);
  }
  return lines;
}

std::string row_text(const ExportRow& row, const ExportOptions& options) {
  const std::string rate = units_text(row.rate);
  // The CSV formats' texts are neutralised where a spreadsheet would take one for a formula,
  // unless the options ask for them as they are; the numbers (rate, priority, compound,
  // shipping) are ours and never start like one.
  // Text never holds a NUL byte, and the import stops at one as at a file that is not text: a
  // text damaged so is written without them, then neutralised.
  const auto plain = [](std::string_view cell) {
    std::string kept;
    for (const char c : cell)
      if (c != '\0') kept += c;
    return kept;
  };
  const auto text = [&](std::string_view cell) {
    return options.raw_cells ? plain(cell) : neutralised_cell(plain(cell));
  };
  switch (options.format) {
    case ExportFormat::Csv: {
      if (!options.parts)
        return csv_line({text(row.zip), text(row.state), text(row.cities), text(row.county), rate},
                        Quoting::WhenNeeded);
      const auto parts = row.parts ? rate_of_kinds(*row.parts) : std::array<std::string, 4>{};
      return csv_line({text(row.zip), text(row.state), text(row.cities), text(row.county), rate,
                       parts[0], parts[1], parts[2], parts[3]},
                      Quoting::WhenNeeded);
    }
    case ExportFormat::WooCommerce:
      if (options.split && row.parts && !row.parts->empty())
        return woocommerce_split(row, options, text);
      return csv_line(
          {"US", text(row.state), text(row.zip), options.with_city ? text(row.cities) : "", rate,
           text(options.tax_name), "1", "0", options.shipping ? "1" : "0", ""},
          Quoting::WhenNeeded);
    case ExportFormat::Magento: {
      // Magento writes a rate of any state as State "*". The code names the zip code, so a
      // re-import into the shop updates the rate; it starts with "US-", never like a formula.
      const std::string state = row.state.empty() ? "*" : row.state;
      const std::string code = "US-" + plain(state) + "-" + plain(row.zip) + "-Rate 1";
      return csv_line({code, "US", text(state), text(row.zip), rate, "", "", ""}, Quoting::Always);
    }
    case ExportFormat::Json:
      break;
  }
  const nlohmann::ordered_json object = {{"zip", row.zip},
                                         {"state", row.state},
                                         {"city", row.cities},
                                         {"county", row.county},
                                         {"rate", rate}};
  return object.dump();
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

std::optional<ExportRow> export_row(const LocationZip* location, std::string_view zip,
                                    std::string_view tax_num, const ExportOptions& options) {
  const auto state = shown_state(zip_states(location, zip), options);
  if (!state) return std::nullopt;
  // The zip code is a text of the file like the others: any byte of code page 850 may stand in
  // it, which JSON and UTF-8 readers need as UTF-8.
  ExportRow row{cp850_to_utf8(zip), cp850_to_utf8(*state), {}, {}, stored_units(tax_num)};
  if (location) {
    for (const std::string& city : location->cities) {
      if (!row.cities.empty()) row.cities += ';';
      row.cities += cp850_to_utf8(city);
    }
    row.county = cp850_to_utf8(location->county);
  }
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
  out_ << (options_.format == ExportFormat::Json ? "[" : export_header(options_));
}

void ExportWriter::add(const ExportRow& row) {
  if (options_.format == ExportFormat::Json) out_ << (written_ == 0 ? "\n  " : ",\n  ");
  out_ << row_text(row, options_);
  ++written_;
  if (progress_) progress_->advanced(written_, total_);
}

std::uint64_t ExportWriter::finish() {
  if (options_.format == ExportFormat::Json) out_ << (written_ == 0 ? "]\n" : "\n]\n");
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
