// kavrate export: the rates of the tax table, one row per zip code with a rate, for a shop
// platform or a program.
#include <iostream>
#include <memory>

#include "common/cp850.h"
#include "common/replacement_file.h"
#include "kavrate/command.h"
#include "kavrate/progress_bar.h"
#include "kavrate/state_option.h"
#include "rates/location_table.h"
#include "rates/rate_export.h"

namespace kav::rate {

namespace {

struct ExportCommandOptions {
  std::string format = "csv";
  std::vector<std::string> states;
  std::string output;
  std::string tax_name = "Sales Tax";
  int shipping = 1;
};

int run_export(Session& session, const ExportCommandOptions& options) {
  rates::ExportOptions exporting;
  exporting.format = *rates::export_format_named(options.format);
  for (const std::string& state : options.states) exporting.states.push_back(utf8_to_cp850(state));
  exporting.tax_name = options.tax_name;
  exporting.shipping = options.shipping != 0;

  // Both tables read in one unit that only reads: one moment's rates, the fastest walk, and
  // other programs may read them meanwhile.
  store::TableStore& store = session.store();
  store.begin_reading();
  const rates::LocationTable locations = rates::LocationTable::read(store);
  const rates::CurrentRates current = rates::read_current_rates(store);
  store.rollback_work();

  const auto nothing_written = [&] {
    std::cerr << "kavrate export: no zip code with a rate"
              << (options.states.empty() ? "" : " in the states given") << "\n";
    return kNotFound;
  };
  if (options.output.empty()) {
    const std::uint64_t rows = rates::export_rates(locations, current, exporting, std::cout);
    return rows == 0 ? nothing_written() : kOk;
  }
  // An export of no row leaves the file under the final name as it was.
  ReplacementFile file(options.output);
  std::uint64_t rows = 0;
  {
    ProgressBar bar("Writing " + options.output);
    rows = rates::export_rates(locations, current, exporting, file.stream(), &bar);
  }
  if (rows == 0) return nothing_written();
  file.commit();
  std::cout << grouped(static_cast<std::int64_t>(rows)) << " zip codes written to "
            << options.output << "\n";
  return kOk;
}

CommandRun define(CLI::App& command) {
  auto options = std::make_shared<ExportCommandOptions>();
  command.add_option("--format", options->format, "csv (ours), woocommerce, magento or json")
      ->check(CLI::IsMember(rates::export_format_names()))
      ->capture_default_str();
  command.add_option("--state", options->states, "only the zip codes of these states")
      ->option_text("ST...")
      ->check(kStateCode);
  command
      .add_option("--output", options->output,
                  "write to FILE (whole or not at all) instead of standard output")
      ->option_text("FILE");
  command.add_option("--tax-name", options->tax_name, "WooCommerce's Tax name")
      ->capture_default_str();
  command.add_option("--shipping", options->shipping, "WooCommerce's Shipping: 1 or 0")
      ->check(CLI::IsMember({0, 1}))
      ->capture_default_str();
  return [options](Session& session) { return run_export(session, *options); };
}

}  // namespace

extern const CommandEntry kExportCommand = {
    "export",
    "writes the rates, one row per zip code with a rate, as our CSV, WooCommerce's or "
    "Magento's tax rate file, or JSON",
    define};

}  // namespace kav::rate
