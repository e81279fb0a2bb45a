// kavrate undo BATCH: every row of a batch put back, as a batch of its own.
#include <iostream>
#include <optional>

#include "kavrate/command.h"
#include "kavrate/counting_number.h"
#include "kavrate/preview_rows.h"
#include "rates/undo_pass.h"

namespace kav::rate {

namespace {

struct UndoOptions {
  std::int64_t batch = 0;
  bool dry_run = false;
  bool force = false;
};

Report undo_report(const std::vector<rates::RateRow>& rows) {
  Report report;
  report.columns = {"zip", "rate_now", "put_back"};
  for (const auto& row : rows)
    report.rows.push_back({shown(row.zip), shown(row.old_rate), shown(row.new_rate)});
  return report;
}

int run_undo(Session& session, const UndoOptions& options) {
  const std::optional<rates::UndoPlan> planned = rates::plan_undo(session.store(), options.batch);
  if (!planned) {
    std::cerr << "kavrate undo: no batch " << options.batch << "\n";
    return kNotFound;
  }
  const rates::UndoPlan& plan = *planned;
  std::vector<std::string> held_notes;
  for (const auto& zip : plan.held)
    held_notes.push_back("held: " + shown(zip) + " was changed again by a later batch");
  if (!plan.held.empty() && !options.force && !options.dry_run) {
    for (const auto& note : held_notes) std::cerr << note << "\n";
    std::cerr << "kavrate undo: batch " << options.batch
              << " not undone: " << grouped(static_cast<std::int64_t>(plan.held.size()))
              << " zip codes were changed again later (--force puts back the others)\n";
    return kNeedsReview;
  }
  RowRecorder recorder;
  rates::PassResult result;
  if (options.dry_run) {
    result = rates::preview_undo(session.store(), plan, recorder);
  } else {
    result = rates::undo_pass(session.store(), plan, "kavrate", recorder);
  }
  Report report = undo_report(recorder.rows);
  report.notes = held_notes;
  std::int64_t removed = 0;
  for (const auto& row : recorder.rows) removed += row.new_rate ? 0 : 1;
  std::string summary = grouped(result.count - result.added - removed) + " tax records put back, " +
                        grouped(removed) + " removed, " + grouped(result.added) + " added";
  if (options.dry_run)
    summary += " (dry run, nothing written)";
  else
    summary += result.batch != 0 ? ", batch " + std::to_string(result.batch) : ", no batch";
  report.notes.push_back(summary);
  write_report(report, session.format(), std::cout, std::cerr);
  return plan.held.empty() ? kOk : kNeedsReview;
}

CommandRun define(CLI::App& command) {
  auto options = std::make_shared<UndoOptions>();
  command.add_option("BATCH", options->batch, "the batch to take back")
      ->required()
      ->check(kCountingNumber);
  command.add_flag("--dry-run", options->dry_run, "show what would be put back, writing nothing");
  command.add_flag("--force", options->force,
                   "put back the rows no later batch changed and list the others");
  return [options](Session& session) { return run_undo(session, *options); };
}

}  // namespace

extern const CommandEntry kUndoCommand = {
    "undo",
    "puts a batch's rows back to their old rates and removes the records it added, as a new "
    "batch (status 3 when a later batch changed some of them)",
    define};

}  // namespace kav::rate
