#include "rates/rate_export.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/text_order.h"
#include "rates/csv_fields.h"
#include "rates/formula_cells.h"
#include "rates/rate_units.h"

namespace kav::rates {

namespace {

// One zip code's row, its texts as UTF-8.
struct ExportRow {
  std::string zip;
  std::string state;
  std::string cities;  // separated by ";"
  std::string county;
  std::string rate;
};

std::string row_text(const ExportRow& row, const ExportOptions& options) {
  // The CSV formats' texts are neutralised where a spreadsheet would take one for a formula,
  // unless the options ask for them as they are; the numbers (rate, priority, compound,
  // shipping) are ours and never start like one.
  const auto text = [&](std::string_view cell) {
    return options.raw_cells ? std::string(cell) : neutralised_cell(cell);
  };
  switch (options.format) {
    case ExportFormat::Csv:
      return csv_line(
          {text(row.zip), text(row.state), text(row.cities), text(row.county), row.rate},
          Quoting::WhenNeeded);
    case ExportFormat::WooCommerce:
      return csv_line({"US", text(row.state), text(row.zip), text(row.cities), row.rate,
                       text(options.tax_name), "1", "0", options.shipping ? "1" : "0", ""},
                      Quoting::WhenNeeded);
    case ExportFormat::Magento: {
      // Magento writes a rate of any state as State "*". The code names the zip code, so a
      // re-import into the shop updates the rate; it starts with "US-", never like a formula.
      const std::string state = row.state.empty() ? "*" : row.state;
      const std::string code = "US-" + state + "-" + row.zip + "-Rate 1";
      return csv_line({code, "US", text(state), text(row.zip), row.rate, "", "", ""},
                      Quoting::Always);
    }
    case ExportFormat::Json:
      break;
  }
  const nlohmann::ordered_json object = {{"zip", row.zip},
                                         {"state", row.state},
                                         {"city", row.cities},
                                         {"county", row.county},
                                         {"rate", row.rate}};
  return object.dump();
}

// The state the row shows: the first of the zip code's states that the options keep; none
// when they keep none of them. Without a state filter a zip code the location table lacks, or
// gives no state, is written with an empty state, which every format's import reads as "any
// state" for that one zip code.
std::optional<std::string> shown_state(const LocationZip* location, const ExportOptions& options) {
  if (options.states.empty())
    return location && !location->states.empty() ? location->states.front() : std::string();
  if (!location) return std::nullopt;
  for (const std::string& state : location->states) {
    for (const std::string& wanted : options.states)
      if (compare_text(state, wanted) == 0) return state;
  }
  return std::nullopt;
}

// The header line the format starts with (none for JSON).
std::string export_header(ExportFormat format) {
  switch (format) {
    case ExportFormat::Csv:
      return "zip,state,city,county,rate\n";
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

constexpr ExportFormat kAllExportFormats[] = {ExportFormat::Csv, ExportFormat::WooCommerce,
                                              ExportFormat::Magento, ExportFormat::Json};

}  // namespace

std::string_view export_format_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::Csv:
      return "csv";
    case ExportFormat::WooCommerce:
      return "woocommerce";
    case ExportFormat::Magento:
      return "magento";
    case ExportFormat::Json:
      break;
  }
  return "json";
}

std::optional<ExportFormat> export_format_named(std::string_view name) {
  for (ExportFormat format : kAllExportFormats)
    if (export_format_name(format) == name) return format;
  return std::nullopt;
}

std::vector<std::string> export_format_names() {
  std::vector<std::string> names;
  for (ExportFormat format : kAllExportFormats) names.emplace_back(export_format_name(format));
  return names;
}

std::uint64_t export_rates(const LocationTable& locations, const CurrentRates& rates,
                           const ExportOptions& options, std::ostream& out,
                           WorkProgress* progress) {
  std::vector<const CurrentRates::value_type*> ordered;
  ordered.reserve(rates.size());
  for (const auto& item : rates)
    if (!item.second.empty()) ordered.push_back(&item);
  std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->first < b->first; });

  const bool json = options.format == ExportFormat::Json;
  out << (json ? "[" : export_header(options.format));
  std::uint64_t written = 0;
  std::uint64_t done = 0;
  for (const auto* item : ordered) {
    if (progress) progress->advanced(++done, ordered.size());
    const LocationZip* location = locations.find(item->first);
    const auto state = shown_state(location, options);
    if (!state) continue;
    // The zip code is a text of the file like the others: any byte of code page 850 may stand in
    // it, which JSON and UTF-8 readers need as UTF-8.
    ExportRow row{cp850_to_utf8(item->first),
                  cp850_to_utf8(*state),
                  {},
                  {},
                  units_text(stored_units(item->second))};
    if (location) {
      for (const std::string& city : location->cities) {
        if (!row.cities.empty()) row.cities += ';';
        row.cities += cp850_to_utf8(city);
      }
      row.county = cp850_to_utf8(location->county);
    }
    if (json) out << (written == 0 ? "\n  " : ",\n  ");
    out << row_text(row, options);
    ++written;
  }
  if (json) out << (written == 0 ? "]\n" : "\n]\n");
  if (!out) throw Failure("The export could not be written");
  return written;
}

}  // namespace kav::rates
