// kavrate change TARGET CHANGE: the pass of the rate-change dialogs, with its batch.
#include "kavrate/command.h"
#include "kavrate/preview_rows.h"
#include "kavrate/quiet_progress.h"
#include "kavrate/review_gate.h"

namespace kav::kavrate {

namespace {

struct ChangeOptions {
  bool yes = false;
  bool accept_review = false;
  bool skip_shared = false;
};

// The checks run in a fixed order: the words, whether the change reaches anything, the review of
// warnings, then the question on a terminal. Each can return early, and update_pass() comes after
// them all.
int run_change(Session& session, const CLI::App& command, const ChangeOptions& options) {
  CommandOutput& output = session.output();
  const std::optional<ChangeRequest> request = read_change_request(command, output);
  // No message is needed here, as read_change_request() has already noted the problem.
  if (!request) return kUsage;
  const Preview preview = preview_change(session, *request, {options.skip_shared});
  if (const auto refusal = reach_refusal(preview, *request)) {
    output.note("kavrate change: " + *refusal + "; nothing changed");
    return kNotFound;
  }
  const std::vector<std::string> notes = preview_notes(preview, session.format());
  // The review comes before the question and does not look at --yes, so --yes alone does not get a
  // change with warnings through.
  if (!review_passed(output, "change", notes, !preview.warnings.empty(), options.accept_review))
    return kNeedsReview;
  // The question is put only in an interactive session; a run without a terminal goes on as if
  // --yes had been given. Declining shares its status with a change that reaches nothing.
  if (!options.yes && session.interactive() &&
      !session.confirm(notes, "Change these tax records? [y/N] ", "Nothing changed."))
    return kNotFound;
  QuietProgress quiet;
  // The scope comes from the same preview that was reviewed and confirmed above, so the pass is
  // tied to what the operator was shown.
  const rates::PassResult result = session.files().update_pass(
      request->target, request->change, "kavrate", quiet, preview.scope(options.accept_review));
  const Format format = session.format();
  // The count includes the added records, so they are taken off to get the changed ones: a count
  // of 12 with 3 added reads as 9 changed, 3 added.
  std::string summary = figure(result.count - result.added, format) + " tax records changed, " +
                        figure(result.added, format) + " added";
  summary += result.batch != 0 ? ", batch " + std::to_string(result.batch) : ", no batch";
  output.note(summary);
  if (options.accept_review && !preview.warnings.empty()) output.note("review accepted");
  // Batch number 0 stands for no batch; the field is then left without a value rather than showing
  // 0.
  output.report().fields = {
      {"batch", result.batch != 0 ? std::optional(result.batch) : std::nullopt},
      {"changed", result.count - result.added},
      {"added", result.added}};
  return kOk;
}

CommandRun define(CLI::App& command) {
  auto options = std::make_shared<ChangeOptions>();
  add_change_words(command);
  command.add_flag("-y,--yes", options->yes, "change without asking on a terminal");
  add_accept_review(command, options->accept_review);
  add_skip_shared(command, options->skip_shared);
  // The command is held by reference because its leftover words are read only when the function
  // runs, so it has to outlive the returned function. The options are shared for the same reason.
  return [options, &command](Session& session) { return run_change(session, command, *options); };
}

}  // namespace

extern const CommandEntry kChangeCommand = {
    "change",
    "the change as the rate-change dialogs make it, one batch in the journal; refused with "
    "status 1 when it would change nothing, 3 with warnings unless --accept-review; asks on a "
    "terminal unless --yes (status 1 when declined)",
    define};

}  // namespace kav::kavrate
