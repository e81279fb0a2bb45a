#include "rates/rate_import.h"

#include "rates/import_rows.h"
#include "rates/location_table.h"

namespace kav::rates {

namespace {

ImportOutcome outcome_of(const ImportSummary& summary, const ImportOptions& options) {
  if (!summary.refused.empty() && !options.skip_bad_rows) return ImportOutcome::RefusedRows;
  if (summary.needs_review() && !options.accept_review) return ImportOutcome::NeedsReview;
  if (options.dry_run) return ImportOutcome::DryRun;
  return ImportOutcome::Written;
}

}  // namespace

ImportResult import_rates(store::TableStore& store, std::istream& in, const ImportOptions& options,
                          WorkProgress* progress, const RateWriter& writer) {
  store.begin_work();
  try {
    ImportFile file(in, options.format);
    const LocationTable locations = LocationTable::read(store);
    const CurrentRates current = read_current_rates(store);
    ImportPlanner planner(locations);
    ImportRow row;
    RowError error;
    for (;;) {
      const ImportFile::Next next = file.next(row, error);
      if (next == ImportFile::Next::End) break;
      if (next == ImportFile::Next::Row)
        planner.add(row);
      else
        planner.refuse(std::move(error));
      if (progress) progress->advanced(file.bytes_read(), options.input_size);
    }
    ImportResult result{file.format(), planner.finish(current), {}};
    result.outcome = outcome_of(result.plan.summary, options);
    if (result.outcome == ImportOutcome::Written) {
      writer(store, result.plan.writes);
      store.commit_work();
    } else {
      store.rollback_work();
    }
    return result;
  } catch (...) {
    store.rollback_work();
    throw;
  }
}

}  // namespace kav::rates
