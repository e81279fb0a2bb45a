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
#include "rates/location_table.h"
#include "rates/rate_units.h"
#include "rates/work_progress.h"
#include "rates/zip_stacks.h"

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
  // WooCommerce's City: a condition there, so that a buyer who types another name the zip code
  // goes by would pay no tax; left empty unless asked for.
  bool with_city = false;
  // The CSV formats' text cells as they are, even those a spreadsheet would take for a
  // formula (formula_cells.h).
  bool raw_cells = false;
  // WooCommerce: a row per part of a rate that has parts (priority 1 the state, 2 the county,
  // 3 the city, 4 the special districts together, since WooCommerce applies one rate of a
  // priority), each named after its jurisdictions.
  bool split = false;
  // Our CSV: the parts' rates in columns of their own.
  bool parts = false;
};

// One zip code's row, its texts as UTF-8.
struct ExportRow {
  std::string zip;
  std::string state;   // empty when no state is known for the zip code
  std::string cities;  // separated by ";"
  std::string county;
  RateUnits rate = 0;
  // The rate's parts (zip_parts.h), when asked for and known.
  std::optional<std::vector<RatePart>> parts{};
};

// A row the format's import would refuse, and why.
struct ExportDoubt {
  std::string zip;
  std::string reason;
};

// The row of one zip code with its rate text; location is null for a zip code the location
// table lacks. None when the state filter keeps none of its states.
std::optional<ExportRow> export_row(const LocationZip* location, std::string_view zip,
                                    std::string_view tax_num, const ExportOptions& options);
// The same into `row`, whose strings keep their room; false (row unchanged) for none.
bool fill_export_row(ExportRow& row, const LocationZip* location, std::string_view zip,
                     std::string_view tax_num, const ExportOptions& options);

// The rows of the zip codes with a rate in zip code order, each with its state (zip_states.h:
// the location table's, else its prefix's) and its cities and county from the location table
// (blank for a zip code it lacks); a state filter keeps only zip codes with a state it names.
std::vector<ExportRow> export_rows(const LocationTable& locations, const CurrentRates& rates,
                                   const ExportOptions& options);

// The rows an import of the export would refuse: a rate outside 0 to 20 percent, a zip code of
// no known state.
std::vector<ExportDoubt> export_doubts(const std::vector<ExportRow>& rows);
// The same of one row (its zip code as UTF-8), added to `doubts`.
void add_export_doubts(const std::string& zip, RateUnits rate, bool state_known,
                       std::vector<ExportDoubt>& doubts);

// Writes rows one by one as write_export does; `total` is the count expected, for the progress.
class ExportWriter {
 public:
  ExportWriter(const ExportOptions& options, std::ostream& out, std::uint64_t total,
               WorkProgress* progress = nullptr);
  void add(const ExportRow& row);
  // Ends the file; the count of rows written.
  std::uint64_t finish();

 private:
  const ExportOptions& options_;
  std::ostream& out_;
  std::uint64_t total_;
  WorkProgress* progress_;
  std::uint64_t written_ = 0;
  static constexpr std::size_t kBlock = 1 << 16;
  std::string lines_;  // the text not yet written
};

// Writes the rows in the format, rates in our form 9.7500, the CSV formats' text cells
// neutralised (formula_cells.h) unless raw_cells; the count of rows written.
std::uint64_t write_export(const std::vector<ExportRow>& rows, const ExportOptions& options,
                           std::ostream& out, WorkProgress* progress = nullptr);

}  // namespace kav::rates
