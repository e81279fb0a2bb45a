#include "rates/rate_import.h"

#include "common/fixed_text.h"
#include "rates/change_review.h"
#include "rates/journaled_unit.h"
#include "rates/pass_tax_rates.h"
#include "rates/rate_tables.h"
#include "rates/store_locations.h"
#include "rates/zip_part_table.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

ImportPlan plan_import(store::TableStore& store, ImportFile& file, const ImportOptions& options,
                       WorkProgress* progress) {
  const StoreLocations locations(store);
  // The tax file's pages at 4 MB, not 16: an import's writes meet most pages once, and some
  // written out before the commit cost no more CPU while 11 MB less is held on one million
  // records (docs/performance.md); at 2 MB pages are read again.
  store::FileStatement(store, kTaxTable, "PRAGMA cache_size=-4000").next_row();
  locations.count_states();
  ImportPlanner planner(locations);
  if (file.format() == TableFormat::VendorZip5 || file.format() == TableFormat::WooCommerce)
    planner.keep_parts();
  ImportRow row;
  RowError error;
  file.report_to(progress, options.input_size);
  for (;;) {
    const ImportFile::Next next = file.next(row, error);
    if (next == ImportFile::Next::End) break;
    if (next == ImportFile::Next::Row)
      planner.add(row);
    else
      planner.refuse(std::move(error));
  }
  return planner.finish(
      [&](const std::vector<std::string>& zips, std::vector<std::optional<std::string>>& rates) {
        read_rates_of(store, zips, rates);
      });
}

}  // namespace

ImportOutcome outcome_of(const ImportSummary& summary, const ImportOptions& options) {
  if (!summary.refused.empty() && !options.skip_bad_rows) return ImportOutcome::RefusedRows;
  if (summary.needs_review() && !options.accept_review) return ImportOutcome::NeedsReview;
  if (options.dry_run) return ImportOutcome::DryRun;
  return ImportOutcome::Written;
}

void write_plan(store::TableStore& store, BatchWriter& batch, const ImportPlan& plan,
                const RateWriter& writer) {
  if (plan.summary.needs_review()) batch.set_note(accepted_note(review_import(plan.summary)));
  if (plan.writes.empty()) batch.open();
  PassTaxRates tax_rates(store);
  auto tax = blank_record<TaxRecord>();
  const auto write_one = [&](const RateWrite& write) {
    if (writer) return writer(store, write);
    tax = blank_record<TaxRecord>();
    const bool found = tax_rates.find(write.zip, tax);
    put_text(tax.zip_code, write.zip);
    put_text(tax.tax_num, write.new_rate);
    tax_rates.write(tax, found);
  };
  const auto add_one = [&](const RateWrite& write) {
    batch.add_row(write.zip, write.old_rate, write.new_rate, [&] { write_one(write); });
  };
  // The rates of records there are written a run at a time, their journal rows with them; a
  // run whose set fails is written again a record at a time, so the failure is the one a
  // record meets. A record added goes in by itself, in its place, so records come in the
  // order of the plan.
  constexpr std::size_t kRunRecords = 1024;
  const bool in_sets = !writer && tax_rates.writes_in_sets();
  std::vector<RateRow> run;
  std::vector<const RateWrite*> run_writes;
  const auto write_run = [&] {
    if (run.empty()) return;
    if (!batch.add_rows(run, [&] { tax_rates.write_rates(run); }))
      for (const RateWrite* write : run_writes) add_one(*write);
    run.clear();
    run_writes.clear();
  };
  for (const RateWrite& write : plan.writes) {
    if (!in_sets || !write.old_rate) {
      write_run();
      add_one(write);
      continue;
    }
    run.push_back({write.zip, write.old_rate, write.new_rate});
    run_writes.push_back(&write);
    if (run.size() == kRunRecords) write_run();
  }
  write_run();
}

ImportResult import_rates(store::TableStore& store, ImportFile& file, const ImportOptions& options,
                          WorkProgress* progress, const RateWriter& writer) {
  ImportResult result{std::string(format_name(file.format())), {}, ImportOutcome::DryRun};
  const BatchHeader header{options.program, "import", options.file_name,
                           std::string(format_name(file.format()))};
  // The plan is made inside the unit that writes it, so no other program's change comes
  // between what was compared and what is written. An import is whole or not at all: what the
  // batch wrote before a failure is undone with its unit.
  result.batch = journaled_unit(store, kTaxTable, header, [&](BatchWriter& batch) {
    result.plan = plan_import(store, file, options, progress);
    result.not_text_line = file.not_text_line();
    // A file read only in part is never imported, whatever rows its part holds.
    result.outcome = result.not_text_line != 0 ? ImportOutcome::RefusedRows
                                               : outcome_of(result.plan.summary, options);
    if (result.outcome == ImportOutcome::Written) {
      write_plan(store, batch, result.plan, writer);
      replace_zip_parts(store, kTaxTable, result.plan.parts);
    }
  });
  return result;
}

}  // namespace kav::rates
