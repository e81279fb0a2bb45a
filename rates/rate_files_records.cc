// The records a program reads through RateFiles.
#include <utility>

#include "rates/jurisdiction_tables.h"
#include "rates/rate_as_of.h"
#include "rates/rate_files.h"
#include "rates/rate_survey.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"
#include "rates/utf8_records.h"
#include "rates/zip_lookup.h"
#include "rates/zip_part_table.h"
#include "rates/zip_parts.h"
#include "rates/zip_records.h"

namespace kav::rates {

std::vector<std::optional<std::string>> RateFiles::location_states(
    const std::vector<std::string>& zips) {
  std::vector<std::vector<std::string>> forms;
  // Each zip code becomes a group of its own with a single form, so the search answers for them
  // one by one and not as forms of one zip code. The converted list is a temporary that lives as
  // long as the loop, so its strings can be moved out.
  for (std::string& zip : cp850_texts(zips)) forms.push_back({std::move(zip)});
  std::vector<std::optional<std::string>> states;
  for (const ZipRecords& found : rates::find_zip_records(*store_, forms)) {
    // A zip code without a location record still takes its place in the list, as none. Skipping it
    // would shift the states after it against zips.
    states.push_back(found.locations.empty()
                         ? std::nullopt
                         : std::optional(place_names(found.locations.front()).state));
  }
  return states;
}

std::vector<ScheduledStep> RateFiles::scheduled_steps(const std::vector<std::string>& forms,
                                                      const std::vector<PendingChange>& pending) {
  // All the forms go in as one group, so the answer's first element is the one wanted. It is moved
  // out because the list it stands in is gone at the end of the statement.
  const ZipRecords found = std::move(rates::find_zip_records(*store_, {forms}).front());
  // Without a tax record the steps start from no rate, which is not the same as a rate of zero.
  const RateText today = found.tax ? RateText(rate_text_of(*found.tax)) : std::nullopt;
  // The pending changes are converted on the way in and the steps on the way out.
  return utf8_steps(rates::scheduled_steps(today, found.locations, held_changes(pending)));
}

RateSurvey RateFiles::survey_rates(const std::optional<Date>& day, Date today) {
  return rates::survey_rates(*store_, day, today);
}

bool RateFiles::has_jurisdiction_tables() {
  return rates::has_jurisdiction_tables(*store_, kTaxTable);
}

JurisdictionRates RateFiles::jurisdiction_rates() {
  // The result is what zip_parts takes as its rates, so one reading can serve many zip codes.
  return JurisdictionRates::read(*store_, kTaxTable);
}

std::optional<ZipParts> RateFiles::zip_parts(const JurisdictionRates& rates,
                                             const std::string& zip5, const std::string& plus4,
                                             Date day, std::string_view county_name) {
  return rates::zip_parts(*store_, kTaxTable, rates, zip5, plus4, day, county_name);
}

std::vector<PendingChange> RateFiles::look_up_zips(
    const std::vector<std::vector<std::string>>& forms_of, Date today,
    const std::optional<Date>& day,
    const std::function<void(std::size_t, const ZipAnswer&)>& answer) {
  return rates::look_up_zips(*store_, forms_of, today, day, answer);
}

bool RateFiles::has_zip_part_table() {
  return rates::has_zip_part_table(*store_, kTaxTable);
}

std::optional<std::vector<RatePart>> RateFiles::kept_parts(const std::string& zip,
                                                           std::string_view county_name) {
  return rates::kept_parts(*store_, kTaxTable, zip, county_name);
}

}  // namespace kav::rates
