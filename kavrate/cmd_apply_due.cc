// kavrate apply-due [--dry-run [--on YYYY-MM-DD]]: the scheduled changes whose day has come,
// each one batch in force from its date. Safe to run unattended as often as wished. The day is
// always the clock's: a change can be applied early only by a dry run that writes nothing.
#include "common/failure.h"
#include "kavrate/command.h"
#include "kavrate/date_option.h"
#include "kavrate/pending_rows.h"
#include "kavrate/preview_rows.h"
#include "kavrate/quiet_progress.h"
#include "kavrate/review_gate.h"
#include "rates/apply_due.h"
#include "rates/change_review.h"
#include "rates/effective_date.h"
#include "rates/journal.h"
#include "rates/pending_changes.h"
#include "rates/pending_review.h"
#include "rates/target_words.h"

namespace kav::kavrate {

namespace {

// What happened to one change, as the report's notes say it.
std::string outcome_note(const rates::DueOutcome& outcome, rates::Date today) {
  const std::string name = "change " + std::to_string(outcome.change.id);
  // Tested first because this run has no pass of its own to describe for such a change.
  if (outcome.taken_elsewhere) return name + ": applied or cancelled by another run meanwhile";
  std::string note;
  if (outcome.pass.locations == 0) {
    note = name + ": no locations match; on record as the empty batch " +
           std::to_string(outcome.pass.batch);
  }
  const int late = rates::days_between(outcome.change.effective, today);
  if (late > 0) {
    // Continues a note already begun or starts one. One day late alone gives "change 7: applied 1
    // day late, in force from ..."; with no match and three days late, "; applied 3 days late,
    // ..." follows the text about the empty batch.
    note += (note.empty() ? name + ": applied " : "; applied ") + std::to_string(late) +
            (late == 1 ? " day" : " days") + " late, in force from " +
            rates::date_text(outcome.change.effective);
  }
  // Empty for a change applied on its day with at least one location; the caller then adds no
  // note.
  return note;
}

struct ApplyDueOptions {
  bool dry_run = false;
  std::string on;
  bool accept_review = false;
};

// Each due change is looked at before it is applied, on the tables as the changes before it
// left them: one with warnings is applied only when its review was accepted, when it was
// scheduled or now. A change whose target has no locations goes on record as an empty batch.
rates::DueReview due_review(Session& session, bool accept_now, std::vector<std::string>& notes) {
  return [&session, accept_now,
          &notes](const rates::PendingChange& change) -> std::optional<rates::PassScope> {
    const rates::PendingReview entered = session.files().pending_review(change.id);
    const ChangeRequest request{change.target, rates::change_of(change)};
    const Preview preview =
        preview_change(session, request, {entered.skip_shared, false, session.today()});
    rates::PassScope scope = preview.scope(accept_now);
    if (preview.warnings.empty() || preview.result.locations == 0 || accept_now) return scope;
    if (!entered.accepted.empty()) {
      scope.note = rates::joined_notes(entered.accepted + " (when scheduled)", scope.note);
      return scope;
    }
    const std::string name = "change " + std::to_string(change.id);
    for (const auto& note : preview_notes(preview, session.format()))
      notes.push_back(name + ": " + note);
    notes.push_back(name +
                    " needs review: it and the due changes after it stay pending "
                    "(--accept-review applies it)");
    return std::nullopt;
  };
}

// The changes a run on the day would apply, in the order it would apply them; nothing written.
int run_dry(Session& session, rates::Date day) {
  Report report = pending_report(session.files().due_changes(day), session.today());
  const auto count = static_cast<std::int64_t>(report.rows.size());
  report.notes.push_back(
      count == 0 ? "no change due by " + rates::date_text(day)
                 : figure(count, session.format()) + (count == 1 ? " change" : " changes") +
                       " would be applied by " + rates::date_text(day) + "; nothing written");
  report.fields = {{"due", count}};
  session.output().add(std::move(report));
  return kOk;
}

int run_apply_due(Session& session, const ApplyDueOptions& options) {
  if (options.dry_run) {
    return run_dry(session, options.on.empty() ? session.today() : rates::parse_date(options.on));
  }
  const rates::Date today = session.today();
  Report& report = session.output().report();
  report.columns = {"id", "effective", "kind", "target", "change", "batch", "changed", "added"};
  report.kinds = {CellKind::Id,   CellKind::Text, CellKind::Text,  CellKind::Text,
                  CellKind::Text, CellKind::Id,   CellKind::Count, CellKind::Count};
  int status = kOk;
  int applied = 0;
  bool held = false;
  QuietProgress quiet;
  const auto done = [&](const rates::DueOutcome& outcome) {
    const rates::PendingChange& c = outcome.change;
    if (!outcome.taken_elsewhere) {
      ++applied;
      report.rows.push_back({std::to_string(c.id), rates::date_text(c.effective),
                             std::string(rates::target_kind_name(c.target.kind)),
                             rates::target_words(c.target), c.change_text,
                             std::to_string(outcome.pass.batch),
                             std::to_string(outcome.pass.count - outcome.pass.added),
                             std::to_string(outcome.pass.added)});
      if (outcome.pass.locations == 0) status = kNotFound;
    }
    if (auto note = outcome_note(outcome, today); !note.empty())
      report.notes.push_back(std::move(note));
  };
  try {
    held = session.files()
               .apply_due(today, "kavrate", rates::login_name(), quiet, done,
                          due_review(session, options.accept_review, report.notes))
               .has_value();
  } catch (const Failure&) {
    // What was applied before the failure is committed: it is reported with the failure.
    report.notes.push_back("the next due change is not applied; it stays pending");
    report.fields = {{"applied", applied}};
    throw;
  }
  report.notes.push_back(applied == 0 && !held
                             ? "no change due by " + rates::date_text(today)
                             : figure(applied, session.format()) +
                                   (applied == 1 ? " change" : " changes") + " applied");
  report.fields = {{"applied", applied}};
  return held ? kNeedsReview : status;
}

CommandRun define(CLI::App& command) {
  auto options = std::make_shared<ApplyDueOptions>();
  auto* dry_run = command.add_flag("--dry-run", options->dry_run,
                                   "show the changes a run would apply, writing nothing");
  command
      .add_option("--on", options->on,
                  "with --dry-run: the changes a run on this day would apply (default: today)")
      ->option_text("YYYY-MM-DD")
      ->check(kDate)
      ->needs(dry_run);
  add_accept_review(command, options->accept_review);
  return [options](Session& session) { return run_apply_due(session, *options); };
}

}  // namespace

extern const CommandEntry kApplyDueCommand = {
    "apply-due",
    "applies every scheduled change whose day has come, each one batch in force from its date "
    "(status 1 when one matched no location, 3 when one with warnings was held for review)",
    define};

}  // namespace kav::kavrate
