#include "kavrate/preview_rows.h"

#include <algorithm>
#include <utility>

#include "rates/change_review.h"
#include "rates/due_overlap.h"
#include "rates/target_words.h"

namespace kav::kavrate {

namespace {

std::vector<std::string> zips_of(const std::vector<rates::RateRow>& rows) {
  std::vector<std::string> zips;
  for (const auto& row : rows) zips.push_back(row.zip);
  return zips;
}

// The pass walks the target's locations; a person and a program read its rows by zip code.
void in_zip_order(std::vector<rates::RateRow>& rows) {
  std::sort(rows.begin(), rows.end(),
            [](const rates::RateRow& a, const rates::RateRow& b) { return a.zip < b.zip; });
}

// The places a zip code of the rows shares, as one cell; none when it shares none.
Cell places_of(const std::vector<rates::SharedZip>& shared, const std::string& zip) {
  const auto found = std::find_if(shared.begin(), shared.end(),
                                  [&](const rates::SharedZip& s) { return s.zip == zip; });
  if (found == shared.end()) return std::nullopt;
  std::string places;
  for (const auto& place : found->places) places += (places.empty() ? "" : "; ") + place;
  return places;
}

}  // namespace

rates::PassScope Preview::scope(bool accepted) const {
  rates::PassScope scope;
  if (skip_shared) {
    scope.left_out = rates::shared_zip_codes(shared);
    scope.note = rates::left_out_note(kind, shared);
  }
  if (accepted) scope.note = rates::joined_notes(rates::accepted_note(warnings), scope.note);
  return scope;
}

Preview preview_change(Session& session, const ChangeRequest& request,
                       const PreviewOptions& options) {
  const bool skip_shared = options.skip_shared;
  Preview preview;
  preview.kind = request.target.kind;
  preview.state = request.target.state;
  preview.skip_shared = skip_shared;
  rates::RateFiles& files = session.files();
  RowRecorder recorder;
  preview.result = files.preview_pass(request.target, request.change, recorder, {});
  in_zip_order(recorder.rows);
  preview.shared = files.shared_zips(request.target, zips_of(recorder.rows));
  if (skip_shared && !preview.shared.empty()) {
    RowRecorder kept;
    preview.result = files.preview_pass(request.target, request.change, kept,
                                        rates::shared_zip_codes(preview.shared));
    preview.rows = std::move(kept.rows);
    in_zip_order(preview.rows);
  } else {
    preview.rows = std::move(recorder.rows);
  }
  preview.warnings =
      rates::review_change(request.change, preview.rows, preview.result.locations > 0);
  if (!skip_shared) {
    if (auto warning = rates::shared_warning(request.target.kind, preview.shared); !warning.empty())
      preview.warnings.push_back(std::move(warning));
  }
  if (options.due_check) {
    for (auto& warning : files.due_warnings(options.today, zips_of(preview.rows)))
      preview.warnings.push_back(std::move(warning));
  }
  return preview;
}

void add_skip_shared(CLI::App& command, bool& skip_shared) {
  command.add_flag("--skip-shared", skip_shared,
                   "leave out the zip codes that also lie in another county, city or state");
}

std::optional<std::string> reach_refusal(const Preview& preview, const ChangeRequest& request) {
  const std::string target = rates::target_words(request.target);
  if (preview.result.locations == 0) return "no location matches " + target;
  if (preview.result.count > 0) return std::nullopt;
  if (request.target.kind == rates::TargetKind::CountyAtRate)
    return "no tax record matches " + target;
  return "every zip code of " + target + " also lies in " +
         rates::shared_with(request.target.kind) + ": none is left once they are left out";
}

Report rows_report(const Preview& preview) {
  Report report;
  report.columns = {"zip", "state", "old_rate", "new_rate", "added", "shared"};
  const std::string& state = preview.state;
  for (const auto& row : preview.rows) {
    report.rows.push_back({row.zip, state, row.old_rate, row.new_rate,
                           std::string(row.old_rate ? "no" : "yes"),
                           places_of(preview.shared, row.zip)});
  }
  report.fields = {{"count", preview.result.count}, {"added", preview.result.added}};
  return report;
}

std::vector<std::string> preview_notes(const Preview& preview, Format format) {
  std::vector<std::string> notes;
  notes.push_back(figure(preview.result.count, format) + " tax records, " +
                  figure(preview.result.added, format) + " of them new");
  for (const auto& warning : preview.warnings) notes.push_back("warning: " + warning);
  const std::string head = preview.skip_shared ? "left out: " : "shared: ";
  for (const auto& shared : preview.shared) notes.push_back(head + rates::shared_line(shared));
  return notes;
}

}  // namespace kav::kavrate
