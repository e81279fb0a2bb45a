// kavrate export: the rates of the tax table, one row per zip code with a rate, for a shop
// platform or a program.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "common/replacement_file.h"
#include "common/scratch_file.h"
#include "common/text_order.h"
#include "kavrate/command.h"
#include "kavrate/progress_bar.h"
#include "kavrate/state_option.h"
#include "rates/jurisdiction_tables.h"
#include "rates/overdue_changes.h"
#include "rates/rate_export.h"
#include "rates/stored_export.h"

namespace kav::kavrate {

namespace {

struct ExportCommandOptions {
  std::string format = "csv";
  std::vector<std::string> states;
  std::string output;
  std::string tax_name = "Sales Tax";
  int shipping = 1;
  bool with_city = false;
  bool accept_review = false;
  bool raw_cells = false;
  bool split = false;
  bool parts = false;
};

// The rows the format's own import would refuse, as notes; false when they hold the export back.
bool passes_review(CommandOutput& output, const std::vector<rates::ExportDoubt>& doubts,
                   bool accepted) {
  for (const rates::ExportDoubt& doubt : doubts)
    output.note("kavrate export: " + doubt.zip + ": " + doubt.reason);
  if (doubts.empty()) return true;
  // A row may have two reasons; the doubts come in zip code order.
  std::int64_t count = 0;
  for (std::size_t i = 0; i < doubts.size(); ++i)
    if (i == 0 || doubts[i].zip != doubts[i - 1].zip) ++count;
  const std::string rows = figure(count, output.format()) + (count == 1 ? " row" : " rows");
  if (accepted) {
    output.note("kavrate export: " + rows + " an import would refuse, written as asked");
    return true;
  }
  output.note("kavrate export: needs review: " + rows +
              " an import would refuse; nothing written (--accept-review writes them)");
  return false;
}

// The scheduled changes of the states exported whose day has come but which no apply-due has
// applied: the file would carry rates no longer in force.
// `states` as given, in UTF-8 as the changes' targets are.
std::vector<rates::PendingChange> overdue_exported(Session& session,
                                                   const std::vector<std::string>& states) {
  std::vector<rates::PendingChange> overdue;
  for (auto& change : session.files().due_changes(session.today())) {
    const auto its_state = [&](const std::string& state) {
      return compare_text(state, change.target.state) == 0;
    };
    if (states.empty() || std::any_of(states.begin(), states.end(), its_state))
      overdue.push_back(std::move(change));
  }
  return overdue;
}

int run_export(Session& session, const ExportCommandOptions& options) {
  CommandOutput& output = session.output();
  // Standard output is the rate table's, in the table's format; the report is notes alone.
  const bool to_standard_output = options.output.empty() || options.output == "-";
  if (to_standard_output) output.give_up_standard_output();
  rates::ExportOptions exporting;
  exporting.format = *rates::export_format_named(options.format);
  exporting.states = options.states;
  exporting.tax_name = options.tax_name;
  exporting.shipping = options.shipping != 0;
  exporting.with_city = options.with_city;
  exporting.raw_cells = options.raw_cells;
  exporting.split = options.split;
  exporting.parts = options.parts;
  if ((options.split && exporting.format != rates::ExportFormat::WooCommerce) ||
      (options.parts && exporting.format != rates::ExportFormat::Csv)) {
    output.note("kavrate export: --split is for --format woocommerce, --parts for --format csv");
    return kUsage;
  }

  const auto overdue = overdue_exported(session, options.states);
  for (const auto& change : overdue) output.note(rates::overdue_note(change));
  if (!overdue.empty() && !options.accept_review) {
    output.note(
        "kavrate export: nothing written; run apply-due first, or export the rates as they stand "
        "with --accept-review");
    return kNeedsReview;
  }

  // Made before any work, so that a name that may not be written over is refused at once.
  std::optional<ReplacementFile> file;
  if (!to_standard_output) file.emplace(options.output, "--output");

  // One reading in a unit that only reads: one moment's rates, and other programs may read
  // them meanwhile. The rows are written as they are read and checked, to the new file or to
  // a scratch file for standard output, and kept only when nothing holds them back.
  rates::RateFiles& files = session.files();
  rates::RateFiles::Unit reading = files.reading();
  std::optional<rates::ExportParts> parts;
  if (options.split || options.parts) parts.emplace(files.jurisdiction_rates(), session.today());
  rates::ExportParts* with_parts = parts ? &*parts : nullptr;
  std::optional<ScratchFile> scratch;
  if (to_standard_output) scratch.emplace();
  rates::ExportCheck check;
  if (to_standard_output) {
    check = files.write_stored_export(exporting, scratch->stream(), nullptr, with_parts);
  } else {
    ProgressBar bar("Writing " + options.output);
    check = files.write_stored_export(exporting, file->stream(), &bar, with_parts);
  }
  reading.roll_back();
  // An export of no row leaves the file under the final name as it was.
  if (check.rows == 0) {
    output.note(std::string("kavrate export: no zip code with a rate") +
                (options.states.empty() ? "" : " in the states given"));
    return kNotFound;
  }
  if (!passes_review(output, check.doubts, options.accept_review)) return kNeedsReview;
  const auto note_whole = [&] {
    const auto whole = static_cast<std::int64_t>(parts ? parts->whole : 0);
    if (whole > 0)
      output.note("kavrate export: " + figure(whole, output.format()) +
                  (whole == 1 ? " zip code has" : " zip codes have") +
                  " no parts that add up to its rate, written whole");
  };
  if (to_standard_output) {
    scratch->copy_to(std::cout);
    note_whole();
    return kOk;
  }
  file->commit();
  note_whole();
  const auto written = static_cast<std::int64_t>(check.rows);
  output.note(figure(written, output.format()) + " zip codes written to " + options.output);
  output.report().fields = {{"written", written}};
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
                  "write to FILE (whole or not at all), a regular file or a new name; - or none "
                  "for standard output")
      ->option_text("FILE");
  command.add_option("--tax-name", options->tax_name, "WooCommerce's Tax name")
      ->capture_default_str();
  command.add_option("--shipping", options->shipping, "WooCommerce's Shipping: 1 or 0")
      ->check(CLI::IsMember({0, 1}))
      ->capture_default_str();
  command.add_flag("--with-city", options->with_city,
                   "fill WooCommerce's City, which the shop then requires of the buyer's address");
  command.add_flag("--accept-review", options->accept_review,
                   "write even rows that the format's import would refuse, or while a scheduled "
                   "change is due and not applied");
  command.add_flag("--split", options->split,
                   "WooCommerce: a row per part of the rate, priority 1 the state, 2 the county, "
                   "3 the city, 4 the special districts, each named after its jurisdiction");
  command.add_flag("--parts", options->parts,
                   "our CSV: the state's, county's, city's and special districts' rates in "
                   "columns of their own");
  command.add_flag("--raw-cells", options->raw_cells,
                   "texts as they are: no apostrophe before one starting like a formula");
  return [options](Session& session) { return run_export(session, *options); };
}

}  // namespace

extern const CommandEntry kExportCommand = {
    "export",
    "writes the rates, one row per zip code with a rate, as our CSV, WooCommerce's or "
    "Magento's tax rate file, or JSON (status 3 for rows its import would refuse)",
    define};

}  // namespace kav::kavrate
