// Exports of the rates the tax table holds, one row per zip code with a rate, in our CSV, the
// WooCommerce and Magento tax rate files, or JSON; each format reads back in by an import
// without a change.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "rates/current_rates.h"
#include "rates/layer.h"
#include "rates/location_table.h"
#include "rates/work_progress.h"

namespace kav::rates {

enum class ExportFormat { Csv, WooCommerce, Magento, Json };

// The name on the command line: csv, woocommerce, magento, json.
std::string_view export_format_name(ExportFormat format);
std::optional<ExportFormat> export_format_named(std::string_view name);
// Every format's name, in that order.
std::vector<std::string> export_format_names();

struct ExportOptions {
  ExportFormat format = ExportFormat::Csv;
  std::vector<std::string> states;     // only zip codes of these states; every zip code when empty
  std::string tax_name = "Sales Tax";  // WooCommerce's Tax name
  bool shipping = true;                // WooCommerce's Shipping: the rate applies to shipping
  // The CSV formats' text cells as they are, even those a spreadsheet would take for a
  // formula (formula_cells.h).
  bool raw_cells = false;
};

// Writes the rates of the zip codes in zip code order, their state, cities and county taken
// from the location table (blank for a zip code it lacks, which no state filter keeps; the
// state blank for one it gives no state); texts as UTF-8, the CSV formats' text cells
// neutralised (formula_cells.h) unless raw_cells, rates in our form 9.7500. The count of rows
// written.
std::uint64_t export_rates(const LocationTable& locations, const CurrentRates& rates,
                           const ExportOptions& options, std::ostream& out,
                           WorkProgress* progress = nullptr);

}  // namespace kav::rates
