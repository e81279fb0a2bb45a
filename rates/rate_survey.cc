#include "rates/rate_survey.h"

#include <algorithm>
#include <map>
#include <span>

#include "common/fixed_text.h"
#include "rates/journal.h"
#include "rates/location_table.h"
#include "rates/rate_as_of.h"
#include "rates/rate_tables.h"
#include "store/work_unit.h"

namespace kav::rates {

namespace {

// The journal rows of the batches in force after the day, by zip code in the order the batches
// were written: the only rows that decide a rate of that day (rate_as_of). Most days have none,
// so the journal is not read row by row for every zip code.
std::map<std::string, std::vector<AppliedRow>> rows_in_force_after(store::TableStore& store,
                                                                   Date day) {
  std::map<std::string, std::vector<AppliedRow>> rows;
  std::vector<Batch> batches = read_batches(store, kTaxTable, {});
  std::reverse(batches.begin(), batches.end());
  for (const Batch& batch : batches) {
    if (batch.in_force <= day) continue;
    for (const JournalRow& row : batch_rows(store, kTaxTable, batch.id))
      rows[row.zip].push_back({batch.id, batch.in_force, row.old_rate, row.new_rate});
  }
  return rows;
}

bool has_rate(const std::string& rate) {
  return !trim_blanks(rate).empty();
}

// Each zip code's rate at the end of the day, from its rate today.
CurrentRates rates_on(const RateSurvey& survey, const CurrentRates& now,
                      const std::map<std::string, std::vector<AppliedRow>>& journal, Date day) {
  CurrentRates rates;
  const std::span<const LocationRecord> all(survey.locations);
  const std::vector<HeldChange> open = held_changes(survey.open);
  for (auto first = all.begin(); first != all.end();) {
    const std::string_view zip = trim_right(text_of(first->zip_code));
    const auto last = std::find_if(first, all.end(), [&](const LocationRecord& record) {
      return trim_right(text_of(record.zip_code)) != zip;
    });
    const std::string key(zip);
    const auto today_rate = now.find(key);
    const RateText rate_today = today_rate == now.end() ? RateText() : RateText(today_rate->second);
    const auto rows = journal.find(key);
    const std::span<const AppliedRow> applied =
        rows == journal.end() ? std::span<const AppliedRow>() : std::span(rows->second);
    const auto steps = open.empty() ? std::vector<ScheduledStep>()
                                    : scheduled_steps(rate_today, std::span(first, last), open);
    const RateOnDay on = rate_as_of(day, rate_today, applied, steps);
    if (on.rate && has_rate(*on.rate)) rates.emplace(key, *on.rate);
    first = last;
  }
  return rates;
}

}  // namespace

RateSurvey survey_rates(store::TableStore& store, const std::optional<Date>& day, Date today) {
  RateSurvey survey{{}, {}, {}, day, today};
  store::WorkUnit reading(store, store::WorkUnit::Kind::Reading);
  survey.locations = read_location_records(store);
  CurrentRates now = read_current_rates(store);
  survey.open = open_changes(store, kTaxTable);
  const auto journal =
      day ? rows_in_force_after(store, *day) : std::map<std::string, std::vector<AppliedRow>>();
  reading.roll_back();
  if (day) {
    survey.rates = rates_on(survey, now, journal, *day);
  } else {
    std::erase_if(now, [](const auto& entry) { return !has_rate(entry.second); });
    survey.rates = std::move(now);
  }
  return survey;
}

}  // namespace kav::rates
