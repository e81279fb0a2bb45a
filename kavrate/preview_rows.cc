#include "kavrate/preview_rows.h"

#include "rates/change_review.h"

namespace kav::rate {

namespace {

class RowRecorder : public rates::PassProgress {
 public:
  explicit RowRecorder(std::vector<rates::RateRow>& rows) : rows_(rows) {}
  void counted(int) override {}
  void safe_point() override {}
  void row(const rates::RateRow& row) override { rows_.push_back(row); }

 private:
  std::vector<rates::RateRow>& rows_;
};

}  // namespace

Preview preview_change(Session& session, const ChangeRequest& request) {
  Preview preview;
  RowRecorder recorder(preview.rows);
  preview.result = rates::preview_pass(session.store(), request.target, request.change, recorder);
  preview.warnings =
      rates::review_change(request.change, preview.rows, preview.result.locations > 0);
  return preview;
}

Report rows_report(const std::vector<rates::RateRow>& rows) {
  Report report;
  report.columns = {"zip", "old_rate", "new_rate", "added"};
  for (const auto& row : rows) {
    report.rows.push_back({shown(row.zip), shown(row.old_rate), shown(row.new_rate),
                           std::string(row.old_rate ? "no" : "yes")});
  }
  return report;
}

std::vector<std::string> preview_notes(const Preview& preview) {
  std::vector<std::string> notes;
  notes.push_back(grouped(preview.result.count) + " tax records, " + grouped(preview.result.added) +
                  " of them new");
  for (const auto& warning : preview.warnings) notes.push_back("warning: " + warning);
  return notes;
}

}  // namespace kav::rate
