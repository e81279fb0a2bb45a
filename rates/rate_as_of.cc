/*
 * Works out a zip code's rate on a given day from values passed in. applied_rows turns the
 * newest-first journal around, held_changes prepares the pending targets, and scheduled_steps
 * plays the matching changes on a local tax record. rate_as_of then looks through the journal rows
 * first and the steps second.
 */
#include "rates/rate_as_of.h"

#include "common/fixed_text.h"
#include "rates/target_match.h"
#include "rates/tax_record.h"

namespace kav::rates {

std::vector<AppliedRow> applied_rows(const std::vector<ZipChange>& newest_first) {
  std::vector<AppliedRow> rows;
  for (auto c = newest_first.rbegin(); c != newest_first.rend(); ++c)
    rows.push_back({c->batch.id, c->batch.in_force, c->row.old_rate, c->row.new_rate});
  return rows;
}

std::vector<HeldChange> held_changes(std::span<const PendingChange> pending) {
  std::vector<HeldChange> held;
  held.reserve(pending.size());
  for (const PendingChange& change : pending) held.emplace_back(change);
  return held;
}

std::vector<ScheduledStep> scheduled_steps(const RateText& rate_today,
                                           std::span<const LocationRecord> locations,
                                           std::span<const HeldChange> pending) {
  std::vector<ScheduledStep> steps;
  // The rate is carried in a tax record, so each step reads and writes it as the pass does:
  // a zip code without a record starts from a blank one.
  auto tax = blank_record<TaxRecord>();
  RateText rate = rate_today;
  if (rate) put_text(tax.tax_num, *rate);
  for (const auto& [change, target] : pending) {
    if (!any_in_target(locations, target)) continue;
    const float old_value = stored_rate(tax);
    // The rate reached so far decides, not today's: from 9.75, a step of plus 0.25 makes 10, so a
    // later county change at 9.75 is skipped.
    if (change.target.kind == TargetKind::CountyAtRate && old_value != change.target.existing_rate)
      continue;
    const RateChange how = change_of(change);
    store_rate(tax, apply_change(old_value, change_magnitude(how), how.op));
    std::string new_rate = rate_text_of(tax);
    steps.push_back({change.id, change.effective, rate, new_rate});
    rate = std::move(new_rate);
  }
  return steps;
}

RateOnDay rate_as_of(Date day, const RateText& rate_today, std::span<const AppliedRow> journal,
                     std::span<const ScheduledStep> steps) {
  for (const AppliedRow& row : journal) {
    // The first match ends the search, so the rows must come oldest first: with batches in force
    // on 1 March and 1 June, 15 April gets the June row's old rate.
    if (row.in_force > day) return {row.old_rate, RateSource::BeforeBatch, row.batch};
  }
  const ScheduledStep* last_due = nullptr;
  for (const ScheduledStep& step : steps) {
    if (step.effective <= day) last_due = &step;
  }
  if (last_due != nullptr) return {last_due->new_rate, RateSource::Scheduled, last_due->change};
  return {rate_today, RateSource::Today, 0};
}

}  // namespace kav::rates
