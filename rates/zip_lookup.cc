#include "rates/zip_lookup.h"

#include <algorithm>
#include <string_view>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "rates/journal.h"
#include "rates/jurisdiction_tables.h"
#include "rates/overdue_changes.h"
#include "rates/rate_as_of.h"
#include "rates/rate_tables.h"
#include "rates/target_match.h"
#include "rates/tax_record.h"
#include "rates/zip_part_table.h"
#include "rates/zip_records.h"
#include "rates/zip_stacks.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

// A run's searches meet its zip codes' pages in key order, so a longer run reads fewer pages
// again (on one million records, 10,000 zip codes read 95,000 pages in runs of 256, 43,000 in
// runs of 1,024, 4,900 in one run), and holds more records (27, 29 and 53 MB at the peak).
constexpr std::size_t kZipsPerRun = 1024;

std::string shown(std::string_view cp850) {
  return cp850_to_utf8(std::string(trim_right(cp850)));
}

std::optional<std::string> shown(const RateText& rate) {
  if (!rate) return std::nullopt;
  return cp850_to_utf8(*rate);
}

// The number of different names among them.
std::size_t distinct(std::vector<std::string_view> names) {
  std::sort(names.begin(), names.end());
  return static_cast<std::size_t>(std::unique(names.begin(), names.end()) - names.begin());
}

// The zip code's rate at the end of the day and where it comes from: its journal (under the
// first form that has one) and the pending changes that would reach its locations.
std::pair<RateText, std::string> rate_on(store::TableStore& store,
                                         const std::vector<std::string>& forms,
                                         const ZipRecords& found,
                                         std::span<const HeldChange> pending, Date day) {
  const RateText today = found.tax ? RateText(rate_text_of(*found.tax)) : std::nullopt;
  std::vector<ZipChange> changes;
  for (const auto& form : found.tax ? std::vector{found.tax_zip} : forms) {
    changes = zip_changes(store, kTaxTable, form);
    if (!changes.empty()) break;
  }
  const auto journal = applied_rows(changes);
  const auto steps = scheduled_steps(today, found.locations, pending);
  const RateOnDay on = rate_as_of(day, today, journal, steps);
  std::string from;
  switch (on.source) {
    case RateSource::BeforeBatch:
      from = "before batch " + std::to_string(on.from);
      break;
    case RateSource::Today:
      from = "today";
      break;
    case RateSource::Scheduled:
      from = "scheduled change " + std::to_string(on.from);
      break;
  }
  return {on.rate, from};
}

// The ZIP+4 extension of the zip code as typed, from its most exact form; empty without one.
std::string plus4_of(const std::vector<std::string>& forms) {
  constexpr std::size_t kZipPlus4 = 10;  // 12345-6789
  const std::string& exact = forms.front();
  return exact.size() == kZipPlus4 ? exact.substr(6) : std::string();
}

// What is read once for the whole list.
struct LookupState {
  std::optional<Date> day;
  Date today;
  std::vector<PendingChange> pending;  // with a day
  std::vector<HeldChange> held_pending;
  // None when the tax file has no boundaries, which then answers from the tax table alone.
  std::optional<JurisdictionRates> jurisdictions;
  // The tax file keeps parts of zip codes' rates.
  bool kept = false;
  std::vector<PendingChange> overdue;
  std::vector<HeldChange> held_overdue;
  std::vector<bool> overdue_reached;
};

// The zip code's parts in place of the tax table's rate, when the tax file has boundaries
// for it; else the parts an import kept of the tax table's rate.
void add_parts(store::TableStore& store, const LookupState& state,
               const std::vector<std::string>& forms, ZipAnswer& answer) {
  answer.rate = answer.table_rate;
  const std::string county =
      answer.places.places.empty() ? std::string() : answer.places.places.front().county;
  const auto compare = [&](const std::vector<RatePart>& parts) {
    const RateUnits sum = parts_sum(parts);
    answer.parts_sum = units_text(sum);
    answer.parts_differ = answer.table_rate && stored_units(*answer.table_rate) != sum;
  };
  if (state.jurisdictions) {
    answer.parts = zip_parts(store, kTaxTable, *state.jurisdictions, forms.back(), plus4_of(forms),
                             state.day.value_or(state.today), county);
    if (answer.parts) {
      compare(answer.parts->parts);
      answer.rate = answer.parts_sum;
      return;
    }
  }
  if (state.kept) {
    answer.kept = kept_parts(store, kTaxTable, forms.back(), county);
    if (answer.kept) compare(*answer.kept);
  }
}

ZipAnswer answer_of(store::TableStore& store, LookupState& state,
                    const std::vector<std::string>& forms, const ZipRecords& found,
                    const std::optional<LastChange>& last) {
  ZipAnswer answer;
  answer.zip = forms.front();
  answer.places = zip_places(found.locations);
  if (state.day) {
    auto [rate, from] = rate_on(store, forms, found, state.held_pending, *state.day);
    answer.table_rate = shown(rate);
    answer.from = std::move(from);
  } else if (found.tax) {
    answer.table_rate = cp850_to_utf8(rate_text_of(*found.tax));
    answer.last = last;
  }
  add_parts(store, state, forms, answer);
  for (std::size_t i = 0; i < state.overdue.size(); ++i) {
    if (!state.overdue_reached[i] && any_in_target(found.locations, state.held_overdue[i].target))
      state.overdue_reached[i] = true;
  }
  return answer;
}

}  // namespace

ZipPlaces zip_places(std::span<const LocationRecord> locations) {
  ZipPlaces found;
  found.places.reserve(locations.size());
  for (const LocationRecord& location : locations) {
    found.places.push_back({shown(text_of(location.state)), shown(text_of(location.city)),
                            shown(text_of(location.county))});
  }
  std::vector<std::string_view> counties, cities;
  counties.reserve(found.places.size());
  cities.reserve(found.places.size());
  for (const Place& place : found.places) {
    counties.push_back(place.county);
    cities.push_back(place.city);
  }
  found.counties = distinct(std::move(counties));
  found.cities = distinct(std::move(cities));
  return found;
}

std::vector<PendingChange> look_up_zips(
    store::TableStore& store, const std::vector<std::vector<std::string>>& forms_of, Date today,
    const std::optional<Date>& day,
    const std::function<void(std::size_t, const ZipAnswer&)>& answer) {
  // The zip codes' pages are met once each, far apart in both files: SQLite's own small page
  // cache serves as well as a large one and keeps the memory small.
  store::FileStatement(store, kLocationTable, "PRAGMA cache_size=-2000").next_row();
  store::FileStatement(store, kTaxTable, "PRAGMA cache_size=-2000").next_row();
  LookupState state;
  state.day = day;
  state.today = today;
  if (day) state.pending = open_changes(store, kTaxTable);
  state.held_pending = held_changes(state.pending);
  if (has_jurisdiction_tables(store, kTaxTable))
    state.jurisdictions = JurisdictionRates::read(store, kTaxTable);
  state.kept = has_zip_part_table(store, kTaxTable);
  // The changes whose day has come without an apply-due: the rates read here are not yet the
  // ones in force where they reach.
  state.overdue = due_changes(store, kTaxTable, today);
  state.held_overdue = held_changes(state.overdue);
  state.overdue_reached.assign(state.overdue.size(), false);

  std::vector<std::size_t> places;
  std::vector<std::vector<std::string>> run;
  for (std::size_t start = 0; start < forms_of.size();) {
    places.clear();
    run.clear();
    for (; start < forms_of.size() && run.size() < kZipsPerRun; ++start) {
      if (forms_of[start].empty()) continue;
      places.push_back(start);
      run.push_back(forms_of[start]);
    }
    // Each table is searched once for the run, the journal once for its zip codes with a tax
    // record.
    const std::vector<ZipRecords> records = find_zip_records(store, run);
    std::vector<std::string> tax_zips;
    for (const auto& found : records) {
      if (found.tax) tax_zips.push_back(found.tax_zip);
    }
    const auto last_of =
        day ? std::vector<std::optional<LastChange>>() : last_changes(store, kTaxTable, tax_zips);
    std::size_t next_last = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const std::optional<LastChange> none;
      const auto& last = !day && records[i].tax ? last_of[next_last++] : none;
      answer(places[i], answer_of(store, state, run[i], records[i], last));
    }
  }
  std::vector<PendingChange> reached;
  for (std::size_t i = 0; i < state.overdue.size(); ++i) {
    if (state.overdue_reached[i]) reached.push_back(state.overdue[i]);
  }
  return reached;
}

}  // namespace kav::rates
