// kavrate report [--state ST] [--on DAY]: the rates of every state, or of a state's counties.
#include <iostream>

#include "kavrate/area_report.h"
#include "kavrate/command.h"
#include "kavrate/date_option.h"
#include "kavrate/state_option.h"
#include "rates/area_tally.h"
#include "rates/effective_date.h"
#include "rates/rate_survey.h"

namespace kav::kavrate {

namespace {

// Tabulates rates by state, or by county once a state is given. define binds the options to a
// shared ReportOptions, and run_report turns the survey for the chosen day into rows, a report and
// an exit status.
struct ReportOptions {
  std::string state;
  std::string on;
};

int run_report(Session& session, const ReportOptions& options) {
  std::optional<rates::Date> day;
  if (!options.on.empty()) day = rates::parse_date(options.on);
  const rates::RateSurvey survey = session.files().survey_rates(day, session.today());
  // An empty state means --state was not given; this one test picks both the layout of the report
  // and the wording of the empty note.
  const bool counties = !options.state.empty();
  const auto rows = rates::area_rows(survey, options.state);
  Report report = area_report(rows, counties);
  // day is set under this same condition, so it holds a value wherever it is dereferenced here.
  if (!options.on.empty()) report.notes.push_back("rates at the end of " + rates::date_text(*day));
  int status = kOk;
  // An empty result is still reported, with its note, and differs only in the status: kNotFound
  // instead of kOk.
  if (rows.empty()) {
    report.notes.push_back(counties ? options.state + ": no zip codes" : "no zip codes");
    status = kNotFound;
  }
  session.output().add(std::move(report));
  return status;
}

CommandRun define(CLI::App& command) {
  auto options = std::make_shared<ReportOptions>();
  command.add_option("--state", options->state, "one row for each county of the state")
      ->option_text("ST")
      ->check(kStateCode);
  command
      .add_option("--on", options->on,
                  "the rates in force at the end of that day, the pending changes due by then "
                  "applied (the counts of changes are of today)")
      ->option_text("YYYY-MM-DD")
      ->check(kDate);
  return [options](Session& session) { return run_report(session, *options); };
}

}  // namespace

extern const CommandEntry kReportCommand = {
    "report",
    "per state (per county with --state): zip codes, those without a rate, lowest, median and "
    "highest rate, shared zip codes, changes pending and due (status 1 when none is found)",
    define};

}  // namespace kav::kavrate
