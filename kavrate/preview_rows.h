// The preview both preview and change show: the pass's rows, written nowhere, and its
// warnings.
#pragma once

#include <vector>

#include "kavrate/change_words.h"
#include "kavrate/report.h"
#include "kavrate/session.h"
#include "rates/pass_progress.h"
#include "rates/update_pass.h"

namespace kav::rate {

struct Preview {
  rates::PassResult result;
  std::vector<rates::RateRow> rows;
  std::vector<std::string> warnings;
};

Preview preview_change(Session& session, const ChangeRequest& request);

// The rows as a report (zip, old_rate, new_rate, added).
Report rows_report(const std::vector<rates::RateRow>& rows);

// "2,451 tax records, 12 of them new" and a "warning: " line for each warning.
std::vector<std::string> preview_notes(const Preview& preview);

}  // namespace kav::rate
