// kavrate lookup ZIP...: each zip code's locations, its rate and its last change.
#include <algorithm>
#include <iostream>
#include <string_view>
#include <vector>

#include "common/fixed_text.h"
#include "common/quoted_input.h"
#include "common/records.h"
#include "kavrate/command.h"
#include "kavrate/date_option.h"
#include "kavrate/parts_cell.h"
#include "kavrate/zip_forms.h"
#include "rates/effective_date.h"
#include "rates/journal.h"
#include "rates/jurisdiction_tables.h"
#include "rates/last_change.h"
#include "rates/overdue_changes.h"
#include "rates/pending_changes.h"
#include "rates/rate_as_of.h"
#include "rates/target_match.h"
#include "rates/tax_record.h"
#include "rates/zip_part_table.h"
#include "rates/zip_parts.h"
#include "rates/zip_records.h"

namespace kav::rate {

namespace {

// The number of different counties or cities among a zip code's locations: each name trimmed
// once, the names ordered and the runs counted.
std::size_t distinct(const std::vector<LocationRecord>& locations, bool county) {
  std::vector<std::string_view> names;
  names.reserve(locations.size());
  for (const LocationRecord& location : locations)
    names.push_back(trim_right(county ? text_of(location.county) : text_of(location.city)));
  std::sort(names.begin(), names.end());
  return static_cast<std::size_t>(std::unique(names.begin(), names.end()) - names.begin());
}

// The zip code's rate at the end of the day and where it comes from: its journal (under the
// first form that has one) and the pending changes that would reach its locations.
std::pair<Cell, std::string> rate_on(rates::RateFiles& files, const std::vector<std::string>& forms,
                                     const rates::ZipRecords& found,
                                     const std::vector<rates::PendingChange>& pending,
                                     rates::Date day) {
  const rates::RateText today =
      found.tax ? rates::RateText(rates::rate_text_of(*found.tax)) : std::nullopt;
  std::vector<rates::ZipChange> changes;
  for (const auto& form : found.tax ? std::vector{found.tax_zip} : forms) {
    changes = files.zip_changes(form);
    if (!changes.empty()) break;
  }
  const auto journal = rates::applied_rows(changes);
  const auto steps = rates::scheduled_steps(today, found.locations, pending);
  const rates::RateOnDay on = rates::rate_as_of(day, today, journal, steps);
  std::string from;
  switch (on.source) {
    case rates::RateSource::BeforeBatch:
      from = "before batch " + std::to_string(on.from);
      break;
    case rates::RateSource::Today:
      from = "today";
      break;
    case rates::RateSource::Scheduled:
      from = "scheduled change " + std::to_string(on.from);
      break;
  }
  return {shown(on.rate), from};
}

// The ZIP+4 extension of the zip code as typed, from its most exact form; empty without one.
std::string plus4_of(const std::vector<std::string>& forms) {
  constexpr std::size_t kZipPlus4 = 10;  // 12345-6789
  const std::string& exact = forms.front();
  return exact.size() == kZipPlus4 ? exact.substr(6) : std::string();
}

// The zip code's answer by its jurisdictions, when the tax file has boundaries for it: the
// rate, its source and its parts in place of the tax table's rate; else the tax table's rate
// with the parts an import of a vendor's or a shop's table kept for it. A note when their sum
// is not the rate the tax table answers with.
struct PartsAnswer {
  Cell rate;
  Cell source;
  Cell parts;
  bool by_jurisdictions = false;  // the rate and source are the boundaries'
};

// Where a lookup finds parts: the jurisdictions' rates when the file has boundaries, and
// whether it keeps parts of zip codes.
struct PartsSources {
  const rates::JurisdictionRates* jurisdictions = nullptr;
  bool kept = false;
};

PartsAnswer parts_answer(rates::RateFiles& files, const PartsSources& sources,
                         const std::vector<std::string>& forms, const rates::ZipRecords& found,
                         rates::Date day, const Cell& table_rate, Format format,
                         std::vector<std::string>& notes) {
  const std::string county =
      found.locations.empty() ? std::string() : rates::place_names(found.locations.front()).county;
  const auto differs = [&](const std::vector<rates::RatePart>& parts) {
    const std::string sum = rates::units_text(rates::parts_sum(parts));
    if (table_rate && rates::stored_units(*table_rate) != rates::parts_sum(parts))
      notes.push_back(forms.front() + ": its parts add up to " + sum + ", the tax table holds " +
                      *table_rate);
    return sum;
  };
  if (sources.jurisdictions) {
    const auto answer =
        files.zip_parts(*sources.jurisdictions, forms.back(), plus4_of(forms), day, county);
    if (answer)
      return {differs(answer->parts), std::string(rates::source_words(answer->source)),
              parts_cell(answer->parts, format), true};
  }
  if (sources.kept) {
    if (const auto kept = files.kept_parts(forms.back(), county)) {
      differs(*kept);
      return {table_rate, std::string("TAXinfo"), parts_cell(*kept, format)};
    }
  }
  return {table_rate, std::string("TAXinfo"), std::nullopt};
}

constexpr const char* kZipFormsHelp = "12345, 12345-6789, 123456789 or '12345 6789'";

int run_lookup(Session& session, std::vector<std::string> zips,
               const std::optional<rates::Date>& on) {
  CommandOutput& output = session.output();
  // A zip code on the command line that is none is a wrong command line; one read from
  // standard input is a line that finds nothing, as an unknown zip code does.
  bool malformed = false;
  for (const auto& typed : zips) {
    if (zip_forms(typed).empty()) {
      output.note("kavrate lookup: " + quoted_input(typed) + " is not a zip code (" +
                  kZipFormsHelp + ")");
      malformed = true;
    }
  }
  if (malformed) return kUsage;
  if (zips.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") != std::string::npos) zips.push_back(line);
    }
  }
  if (zips.empty()) {
    output.note("kavrate lookup: no zip code given");
    return kNotFound;
  }
  rates::RateFiles& files = session.files();
  // One unit that only reads for every lookup: the files are read as one state, without a lock
  // taken and released for each read, and other programs may read them meanwhile.
  rates::RateFiles::Unit reading = files.reading();
  Report report;
  report.columns = {"zip",        "state",     "city",   "county", "rate",
                    "last_batch", "last_time", "source", "parts"};
  report.kinds = {CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
                  CellKind::Id,   CellKind::Text, CellKind::Text, CellKind::Json};
  std::vector<rates::PendingChange> pending;
  if (on) {
    report.columns = {"zip", "state", "city", "county", "on", "rate", "from", "source", "parts"};
    report.kinds = {CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
                    CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Json};
    pending = files.open_changes();
  }
  // A tax file without boundaries answers every zip code from the tax table, at no cost.
  const bool by_jurisdictions = files.has_jurisdiction_tables();
  const rates::JurisdictionRates jurisdictions = files.jurisdiction_rates();
  const PartsSources sources{by_jurisdictions ? &jurisdictions : nullptr,
                             files.has_zip_part_table()};
  // Each table is searched once for the whole list, the journal once for the zip codes with a
  // tax record.
  std::vector<std::vector<std::string>> forms_of;
  forms_of.reserve(zips.size());
  for (const auto& typed : zips) forms_of.push_back(zip_forms(typed));
  const std::vector<rates::ZipRecords> records = files.find_zip_records(forms_of);
  std::vector<std::string> tax_zips;
  for (const auto& found : records) {
    if (found.tax) tax_zips.push_back(found.tax_zip);
  }
  // The changes whose day has come without an apply-due: the rates read here are not yet the
  // ones in force where they reach.
  const auto overdue = files.due_changes(session.today());
  std::vector<std::int64_t> overdue_named;
  const auto last_of =
      on ? std::vector<std::optional<rates::LastChange>>() : files.last_changes(tax_zips);
  std::size_t next_last = 0;
  int status = kOk;
  for (std::size_t i = 0; i < zips.size(); ++i) {
    const auto& forms = forms_of[i];
    if (forms.empty()) {
      report.notes.push_back(quoted_input(zips[i]) + ": not a zip code");
      status = kNotFound;
      continue;
    }
    const rates::ZipRecords& found = records[i];
    const std::string zip = forms.front();
    // The last three columns: today's rate and its last change, or with --on the day, the rate
    // then and where that comes from.
    Cell rate, batch, time;
    bool has_rate = found.tax.has_value();
    PartsAnswer parts;
    if (on) {
      const auto [rate_then, from] = rate_on(files, forms, found, pending, *on);
      parts = parts_answer(files, sources, forms, found, *on, rate_then, session.format(),
                           report.notes);
      has_rate = parts.rate.has_value();
      rate = rates::date_text(*on);
      batch = parts.rate;
      time = parts.by_jurisdictions ? parts.source : Cell(from);
    } else {
      if (found.tax) {
        rate = shown(rates::rate_text_of(*found.tax));
        if (const auto& last = last_of[next_last++]) {
          batch = std::to_string(last->batch);
          time = last->time;
        }
      }
      parts = parts_answer(files, sources, forms, found, session.today(), rate, session.format(),
                           report.notes);
      has_rate = parts.rate.has_value();
      rate = parts.rate;
    }
    for (const auto& location : found.locations) {
      const rates::PlaceNames names = rates::place_names(location);
      report.rows.push_back({zip, names.state, names.city, names.county, rate, batch, time,
                             parts.source, parts.parts});
    }
    if (found.locations.empty()) {
      report.rows.push_back({zip, std::nullopt, std::nullopt, std::nullopt, rate, batch, time,
                             parts.source, parts.parts});
      report.notes.push_back(zip + ": no location");
    }
    if (const auto counties = distinct(found.locations, true); counties > 1)
      report.notes.push_back(zip + ": in " + std::to_string(counties) + " counties");
    if (const auto cities = distinct(found.locations, false); cities > 1)
      report.notes.push_back(zip + ": in " + std::to_string(cities) + " cities");
    if (!has_rate) {
      report.notes.push_back(zip + ": no rate" + (on ? " on " + rates::date_text(*on) : ""));
      status = kNotFound;
    }
    for (const auto& change : overdue) {
      if (std::find(overdue_named.begin(), overdue_named.end(), change.id) == overdue_named.end() &&
          rates::any_in_target(found.locations, change.target))
        overdue_named.push_back(change.id);
    }
  }
  for (const auto& change : overdue) {
    if (std::find(overdue_named.begin(), overdue_named.end(), change.id) != overdue_named.end())
      report.notes.push_back(rates::overdue_note(change));
  }
  reading.roll_back();
  output.add(std::move(report));
  return status;
}

CommandRun define(CLI::App& command) {
  auto zips = std::make_shared<std::vector<std::string>>();
  auto on = std::make_shared<std::string>();
  command.add_option("ZIP", *zips,
                     "zip codes: 12345, 12345-6789, 123456789 or '12345 6789'; without any, "
                     "one a line from standard input");
  command
      .add_option("--on", *on,
                  "the rate in force at the end of that day: from the journal before the last "
                  "change applied, with the pending changes due by then after it")
      ->option_text("YYYY-MM-DD")
      ->check(kDate);
  return [zips, on](Session& session) {
    std::optional<rates::Date> day;
    if (!on->empty()) day = rates::parse_date(*on);
    return run_lookup(session, *zips, day);
  };
}

}  // namespace

extern const CommandEntry kLookupCommand = {
    "lookup", "each zip code's locations, rate and last change (status 1 when one has no rate)",
    define};

}  // namespace kav::rate
