// kavrate lookup ZIP...: each zip code's locations, its rate and its last change.
#include <iostream>
#include <set>

#include "common/fixed_text.h"
#include "common/records.h"
#include "kavrate/command.h"
#include "kavrate/zip_forms.h"
#include "rates/journal.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"

namespace kav::rate {

namespace {

struct Found {
  std::vector<LocationRecord> locations;
  std::optional<TaxRecord> tax;
  std::string tax_zip;
};

std::vector<LocationRecord> locations_of(store::TableStore& store, const std::string& zip) {
  std::vector<LocationRecord> locations;
  rates::use_index(store, rates::kLocationTable, "Zip");
  auto location = blank_record<LocationRecord>();
  for (store.seek_equal(rates::kLocationTable, {zip}); !store.at_end(rates::kLocationTable);
       store.move_next(rates::kLocationTable)) {
    store.retrieve(rates::kLocationTable, record_bytes(location));
    if (store::TableStore::compare_text(text_of(location.zip_code), zip) != 0) break;
    locations.push_back(location);
  }
  return locations;
}

// The first of the zip code's forms that the tables hold, the 5-digit one last.
Found find(store::TableStore& store, const std::vector<std::string>& forms) {
  Found found;
  for (const auto& form : forms) {
    found.locations = locations_of(store, form);
    if (!found.locations.empty()) break;
  }
  auto tax = blank_record<TaxRecord>();
  for (const auto& form : forms) {
    if (rates::find_tax_record(store, form, tax)) {
      found.tax = tax;
      found.tax_zip = form;
      break;
    }
  }
  return found;
}

std::size_t distinct(const std::vector<LocationRecord>& locations, bool county) {
  std::set<std::string> names;
  for (const auto& location : locations) {
    names.emplace(trim_right(county ? text_of(location.county) : text_of(location.city)));
  }
  return names.size();
}

int run_lookup(Session& session, std::vector<std::string> zips) {
  if (zips.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") != std::string::npos) zips.push_back(line);
    }
  }
  store::TableStore& store = session.store();
  Report report;
  report.columns = {"zip", "state", "city", "county", "rate", "last_batch", "last_time"};
  int status = kOk;
  for (const auto& typed : zips) {
    const auto forms = zip_forms(typed);
    if (forms.empty()) {
      report.notes.push_back(typed + ": not a zip code");
      status = kNotFound;
      continue;
    }
    const Found found = find(store, forms);
    Cell rate, batch, time;
    if (found.tax) {
      rate = shown(rates::rate_text_of(*found.tax));
      const auto last = rates::zip_changes(store, rates::kTaxTable, found.tax_zip, 1);
      if (!last.empty()) {
        batch = std::to_string(last.front().batch.id);
        time = last.front().batch.time;
      }
    }
    const std::string zip = forms.front();
    for (const auto& location : found.locations) {
      report.rows.push_back({zip, shown(std::string(trim_right(text_of(location.state)))),
                             shown(std::string(trim_right(text_of(location.city)))),
                             shown(std::string(trim_right(text_of(location.county)))), rate, batch,
                             time});
    }
    if (found.locations.empty()) {
      report.rows.push_back({zip, std::nullopt, std::nullopt, std::nullopt, rate, batch, time});
      report.notes.push_back(zip + ": no location");
    }
    if (const auto counties = distinct(found.locations, true); counties > 1)
      report.notes.push_back(zip + ": in " + std::to_string(counties) + " counties");
    if (const auto cities = distinct(found.locations, false); cities > 1)
      report.notes.push_back(zip + ": in " + std::to_string(cities) + " cities");
    if (!found.tax) {
      report.notes.push_back(zip + ": no rate");
      status = kNotFound;
    }
  }
  write_report(report, session.format(), std::cout, std::cerr);
  return status;
}

CommandRun define(CLI::App& command) {
  auto zips = std::make_shared<std::vector<std::string>>();
  command.add_option("ZIP", *zips,
                     "zip codes: 12345, 12345-6789, 123456789 or '12345 6789'; without any, "
                     "one a line from standard input");
  return [zips](Session& session) { return run_lookup(session, *zips); };
}

}  // namespace

extern const CommandEntry kLookupCommand = {
    "lookup", "each zip code's locations, rate and last change (status 1 when one has no rate)",
    define};

}  // namespace kav::rate
