// kavrate schedule --effective YYYY-MM-DD TARGET CHANGE: a change held until its day.
#include "kavrate/command.h"
#include "kavrate/date_option.h"
#include "kavrate/pending_rows.h"
#include "kavrate/preview_rows.h"
#include "kavrate/review_gate.h"
#include "rates/change_review.h"
#include "rates/journal.h"
#include "rates/pending_review.h"
#include "rates/schedule_rules.h"
#include "rates/target_words.h"

namespace kav::kavrate {

namespace {

struct ScheduleOptions {
  std::string effective;
  bool yes = false;
  bool accept_review = false;
  bool skip_shared = false;
};

int run_schedule(Session& session, const CLI::App& command, const ScheduleOptions& options) {
  CommandOutput& output = session.output();
  const std::optional<ChangeRequest> request = read_change_request(command, output);
  if (!request) return kUsage;
  const rates::Date effective = rates::parse_date(options.effective);
  const rates::Date today = session.today();
  const std::string change_text = rates::change_words(request->change);
  if (const auto refusal = rates::schedule_refusal(effective, today, change_text)) {
    output.note("kavrate schedule: " + *refusal);
    return kUsage;
  }

  // What the change would do if it were made today; the tax records may differ by its day.
  const Preview preview = preview_change(session, *request, {options.skip_shared, true, today});
  if (const auto refusal = reach_refusal(preview, *request)) {
    output.note("kavrate schedule: " + *refusal + "; nothing scheduled");
    return kNotFound;
  }
  std::vector<std::string> notes;
  if (const auto note = rates::schedule_note(effective)) notes.push_back(*note);
  for (auto& note : preview_notes(preview, session.format())) notes.push_back("today: " + note);
  if (!review_passed(output, "schedule", notes, !preview.warnings.empty(), options.accept_review))
    return kNeedsReview;
  if (!options.yes && session.interactive() &&
      !session.confirm(notes,
                       "Schedule this change for " + rates::date_text(effective) + "? [y/N] ",
                       "Nothing scheduled."))
    return kNotFound;

  rates::PendingChange change;
  change.effective = effective;
  change.target = request->target;
  change.change_text = change_text;
  change.entered_by = rates::login_name();
  change.entered_at = rates::now_stamp();
  // apply-due leaves the shared zip codes out again, and takes the review as accepted.
  change.id = session.files().schedule_change(
      change,
      {options.skip_shared, options.accept_review ? rates::accepted_note(preview.warnings) : ""});

  Report report = pending_report({change}, today);
  report.notes = std::move(notes);
  report.notes.push_back("scheduled as change " + std::to_string(change.id) + ", in force from " +
                         rates::date_text(effective));
  report.fields = {{"id", change.id}};
  output.add(std::move(report));
  return kOk;
}

CommandRun define(CLI::App& command) {
  auto options = std::make_shared<ScheduleOptions>();
  command.add_option("--effective", options->effective, "the day the change takes effect")
      ->option_text("YYYY-MM-DD")
      ->required()
      ->check(kDate);
  add_change_words(command);
  command.add_flag("-y,--yes", options->yes, "schedule without asking on a terminal");
  add_accept_review(command, options->accept_review);
  add_skip_shared(command, options->skip_shared);
  return [options, &command](Session& session) { return run_schedule(session, command, *options); };
}

}  // namespace

extern const CommandEntry kScheduleCommand = {
    "schedule",
    "holds a change until the day it takes effect, after showing what it would do today; "
    "refused with status 1 when it would change nothing today, 3 with warnings unless "
    "--accept-review; asks on a terminal unless --yes",
    define};

}  // namespace kav::kavrate
