#include "rates/due_overlap.h"

#include <algorithm>

#include "rates/pending_changes.h"
#include "rates/rate_tables.h"
#include "rates/update_pass.h"

namespace kav::rates {

namespace {

// Keeps the zip codes of the rows a pass reports.
class ZipRecorder : public PassProgress {
 public:
  void counted(int) override {}
  void safe_point() override {}
  void row(const RateRow& row) override { zips.push_back(row.zip); }
  std::vector<std::string> zips;
};

}  // namespace

std::vector<std::string> due_warnings(store::TableStore& store, Date today,
                                      std::vector<std::string> zips) {
  std::vector<std::string> warnings;
  const std::vector<PendingChange> due = due_changes(store, kTaxTable, today);
  if (due.empty()) return warnings;
  std::sort(zips.begin(), zips.end());
  for (const PendingChange& change : due) {
    ZipRecorder recorder;
    preview_pass(store, change.target, change_of(change), recorder);
    std::sort(recorder.zips.begin(), recorder.zips.end());
    std::vector<std::string> both;
    std::set_intersection(zips.begin(), zips.end(), recorder.zips.begin(), recorder.zips.end(),
                          std::back_inserter(both));
    if (both.empty()) continue;
    warnings.push_back("change " + std::to_string(change.id) + " is due since " +
                       date_text(change.effective) + " and not applied; it also writes " +
                       std::to_string(both.size()) + " of these zip codes (kavrate apply-due " +
                       "applies it)");
  }
  return warnings;
}

}  // namespace kav::rates
