// kavrate undo BATCH: every row of a batch put back, as a batch of its own.
#include <optional>

#include "kavrate/command.h"
#include "kavrate/counting_number.h"
#include "kavrate/pending_rows.h"
#include "kavrate/preview_rows.h"
#include "kavrate/review_gate.h"
#include "kavrate/undo_states.h"
#include "rates/change_review.h"
#include "rates/due_overlap.h"
#include "rates/undo_pass.h"

namespace kav::kavrate {

namespace {

struct UndoOptions {
  std::int64_t batch = 0;
  bool dry_run = false;
  bool force = false;
  bool yes = false;
  bool accept_review = false;
};

Report undo_report(const std::vector<rates::RateRow>& rows) {
  Report report;
  report.columns = {"zip", "rate_now", "put_back"};
  for (const auto& row : rows) report.rows.push_back({row.zip, row.old_rate, row.new_rate});
  return report;
}

std::vector<std::string> undo_warnings(rates::RateFiles& files,
                                       const std::vector<rates::RateRow>& rows) {
  std::vector<std::string> warnings = rates::review_rows(rows);
  std::vector<std::string> zips;
  for (const auto& row : rows) zips.push_back(row.zip);
  for (auto& warning : files.due_warnings(rates::today(), zips))
    warnings.push_back(std::move(warning));
  return warnings;
}

// What the undo takes back of the changes its batch scheduled ("would be " in a dry run).
void schedule_notes(const rates::ScheduleTakenBack& schedule, const std::string& would,
                    std::vector<std::string>& notes) {
  if (!schedule.cancelled.empty())
    notes.push_back("scheduled " + change_list(schedule.cancelled) + " " + would + "cancelled");
  if (!schedule.reopened.empty())
    notes.push_back("scheduled " + change_list(schedule.reopened) + " " + would + "pending again");
}

int run_undo(Session& session, const UndoOptions& options) {
  CommandOutput& output = session.output();
  const Format format = session.format();
  rates::RateFiles& files = session.files();
  const std::optional<rates::UndoPlan> planned = files.plan_undo(options.batch);
  if (!planned) {
    output.note("kavrate undo: no batch " + std::to_string(options.batch));
    return kNotFound;
  }
  const rates::UndoPlan& plan = *planned;
  std::vector<std::string> held_notes;
  for (const auto& zip : plan.held)
    held_notes.push_back("held: " + zip + " was changed again by a later batch");
  if (!plan.held.empty() && !options.force && !options.dry_run) {
    for (const auto& note : held_notes) output.note(note);
    output.note("kavrate undo: batch " + std::to_string(options.batch) +
                " not undone: " + figure(static_cast<std::int64_t>(plan.held.size()), format) +
                " zip codes were changed again later (--force puts back the others)");
    return kNeedsReview;
  }
  RowRecorder previewed;
  const rates::UndoResult preview = files.preview_undo(plan, previewed);
  const std::vector<std::string> warnings = undo_warnings(files, previewed.rows);
  std::vector<std::string> notes = held_notes;
  for (auto& line : undo_by_state(files, previewed.rows, format)) notes.push_back(std::move(line));
  for (const auto& warning : warnings) notes.push_back("warning: " + warning);
  if (options.dry_run) schedule_notes(preview.schedule, "would be ", notes);

  rates::PassResult result = preview;
  std::vector<rates::RateRow> rows = previewed.rows;
  if (!options.dry_run) {
    if (!review_passed(output, "undo", notes, !warnings.empty(), options.accept_review))
      return kNeedsReview;
    if (!options.yes && session.interactive() &&
        !session.confirm(notes, "Undo batch " + std::to_string(options.batch) + "? [y/N] ",
                         "Nothing undone."))
      return kNotFound;
    RowRecorder recorder;
    const rates::UndoResult undone = files.undo_pass(
        plan, "kavrate", recorder, options.accept_review ? rates::accepted_note(warnings) : "");
    result = undone;
    rows = std::move(recorder.rows);
    notes = held_notes;
    if (options.accept_review && !warnings.empty()) notes.emplace_back("review accepted");
    schedule_notes(undone.schedule, "", notes);
  }
  Report report = undo_report(rows);
  report.notes = std::move(notes);
  std::int64_t removed = 0;
  for (const auto& row : rows) removed += row.new_rate ? 0 : 1;
  const std::int64_t put_back = result.count - result.added - removed;
  std::string summary = figure(put_back, format) + " tax records put back, " +
                        figure(removed, format) + " removed, " + figure(result.added, format) +
                        " added";
  if (options.dry_run)
    summary += " (dry run, nothing written)";
  else
    summary += result.batch != 0 ? ", batch " + std::to_string(result.batch) : ", no batch";
  report.notes.push_back(summary);
  report.fields = {{"batch", result.batch != 0 ? std::optional(result.batch) : std::nullopt},
                   {"restored", put_back},
                   {"removed", removed},
                   {"added", result.added}};
  output.add(std::move(report));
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
  command.add_flag("-y,--yes", options->yes, "undo without asking on a terminal");
  add_accept_review(command, options->accept_review);
  return [options](Session& session) { return run_undo(session, *options); };
}

}  // namespace

extern const CommandEntry kUndoCommand = {
    "undo",
    "puts a batch's rows back to their old rates and removes the records it added, as a new "
    "batch, after showing what it puts back and removes state by state; asks on a terminal "
    "unless --yes (status 3 when a later batch changed some of them, or with warnings unless "
    "--accept-review)",
    define};

}  // namespace kav::kavrate
