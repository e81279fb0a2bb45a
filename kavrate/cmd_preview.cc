// kavrate preview TARGET CHANGE: what the change would do, written nowhere.
#include "kavrate/command.h"
#include "kavrate/preview_rows.h"

namespace kav::kavrate {

namespace {

CommandRun define(CLI::App& command) {
  auto skip_shared = std::make_shared<bool>(false);
  add_change_words(command);
  add_skip_shared(command, *skip_shared);
  return [&command, skip_shared](Session& session) {
    const std::optional<ChangeRequest> request = read_change_request(command, session.output());
    if (!request) return kUsage;
    const Preview preview = preview_change(session, *request, {*skip_shared});
    Report report = rows_report(preview);
    report.notes = preview_notes(preview, session.format());
    session.output().add(std::move(report));
    if (const auto refusal = reach_refusal(preview, *request)) {
      session.output().note("kavrate preview: " + *refusal);
      return kNotFound;
    }
    return preview.warnings.empty() ? kOk : kNeedsReview;
  };
}

}  // namespace

extern const CommandEntry kPreviewCommand = {
    "preview",
    "each zip code's old and new rate under a change, in zip code order, the places it shares, "
    "and the warnings, writing nothing (status 1 when nothing would change, 3 with warnings)",
    define};

}  // namespace kav::kavrate
