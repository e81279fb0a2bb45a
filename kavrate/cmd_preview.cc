// kavrate preview TARGET CHANGE: what the change would do, written nowhere.
#include <iostream>

#include "kavrate/command.h"
#include "kavrate/preview_rows.h"

namespace kav::rate {

namespace {

CommandRun define(CLI::App& command) {
  add_change_words(command);
  return [&command](Session& session) {
    const std::optional<ChangeRequest> request = read_change_request(command);
    if (!request) return kUsage;
    const Preview preview = preview_change(session, *request);
    Report report = rows_report(preview.rows);
    report.notes = preview_notes(preview);
    write_report(report, session.format(), std::cout, std::cerr);
    if (preview.result.locations == 0) return kNotFound;
    return preview.warnings.empty() ? kOk : kNeedsReview;
  };
}

}  // namespace

extern const CommandEntry kPreviewCommand = {
    "preview",
    "each zip code's old and new rate under a change, and its warnings, writing nothing "
    "(status 1 when no location matches, 3 with warnings)",
    define};

}  // namespace kav::rate
