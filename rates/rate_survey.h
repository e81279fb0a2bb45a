// What the reports and the maps of the rates are made of: every location record, every zip
// code's rate at the end of a day and the changes still pending, read as one state of the files.
#pragma once

#include <optional>
#include <vector>

#include "common/records.h"
#include "rates/current_rates.h"
#include "rates/effective_date.h"
#include "rates/pending_changes.h"
#include "rates/store_types.h"

namespace kav::rates {

struct RateSurvey {
  std::vector<LocationRecord> locations;  // in zip code order
  // Each zip code's rate as the tax table holds it, or with a day its rate at the end of that
  // day as lookup --on works it out for one zip code: the journal for the changes applied, the
  // pending changes due by then after them. A zip code without a rate (no tax record, or a
  // blank rate) is absent.
  CurrentRates rates;
  std::vector<PendingChange> open;  // still pending, in the order they apply
  std::optional<Date> day;
  Date today;
};

// Reads the survey within one unit that only reads, which it ends; nothing is written.
RateSurvey survey_rates(store::TableStore& store, const std::optional<Date>& day, Date today);

}  // namespace kav::rates
