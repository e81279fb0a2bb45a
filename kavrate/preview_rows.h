// The preview preview, change and schedule show: the pass's rows, written nowhere, the zip codes
// the target shares with other places, and the warnings a review is asked for.
#pragma once

#include <vector>

#include "kavrate/change_words.h"
#include "kavrate/report.h"
#include "kavrate/session.h"
#include "rates/effective_date.h"
#include "rates/pass_progress.h"
#include "rates/shared_zips.h"
#include "rates/update_pass.h"

namespace kav::kavrate {

// Keeps the rows a pass reports, and nothing else.
class RowRecorder : public rates::PassProgress {
 public:
  void counted(int) override {}
  void safe_point() override {}
  void row(const rates::RateRow& row) override { rows.push_back(row); }
  std::vector<rates::RateRow> rows;
};

struct Preview {
  rates::TargetKind kind = rates::TargetKind::WholeState;
  std::string state;  // the target's, UTF-8
  rates::PassResult result;
  std::vector<rates::RateRow> rows;  // in zip code order
  // The target's zip codes that also lie in another place; left out of the rows when
  // `skip_shared`.
  std::vector<rates::SharedZip> shared;
  bool skip_shared = false;
  std::vector<std::string> warnings;

  // What the pass is written with: the shared zip codes left out, the review accepted.
  rates::PassScope scope(bool accepted) const;
};

struct PreviewOptions {
  bool skip_shared = false;  // the shared zip codes left out of the rows, and no warning
  bool due_check = true;     // warn of due changes not yet applied that write the same zip codes
  rates::Date today = rates::today();  // the day changes are due by
};

// The change worked out on the tables as they are, with its warnings.
Preview preview_change(Session& session, const ChangeRequest& request,
                       const PreviewOptions& options = {});

// Lets the command take --skip-shared.
void add_skip_shared(CLI::App& command, bool& skip_shared);

// Why the change cannot be made at all, refused with status 1: a target without locations, a
// county-at rate no record has, nothing left once the shared zip codes are left out. None when
// it can.
std::optional<std::string> reach_refusal(const Preview& preview, const ChangeRequest& request);

// The rows as a report (zip, state, old_rate, new_rate, added, shared), with the figures
// "count" and "added".
Report rows_report(const Preview& preview);

// "2,451 tax records, 12 of them new" (the count as the format writes it), a "warning: " line
// for each warning, and a "shared: " (or "left out: ") line for each shared zip code.
std::vector<std::string> preview_notes(const Preview& preview, Format format);

}  // namespace kav::kavrate
