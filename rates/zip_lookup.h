// A lookup of zip codes as the rate keeper asks for them: each zip code's places, its rate
// today with its last change, or its rate at the end of a day with where that comes from, its
// parts by its jurisdictions when the tax file has boundaries for it (else those an import
// kept), and the changes due but
// not applied that reach its places. The zip codes are answered a run at a time, each table
// searched once a run, so that a list of any length is read in little memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/effective_date.h"
#include "rates/last_change.h"
#include "rates/pending_changes.h"
#include "rates/store_types.h"
#include "rates/zip_parts.h"

namespace kav::rates {

// A location of a zip code as shown: UTF-8, trailing blanks cut.
struct Place {
  std::string state;
  std::string city;
  std::string county;
};

// A zip code's places and how many different counties and cities they hold.
struct ZipPlaces {
  std::vector<Place> places;
  std::size_t counties = 0;
  std::size_t cities = 0;
};

// Each location record's fields trimmed and converted once, and the counties and cities
// counted on those by one ordering each.
ZipPlaces zip_places(std::span<const LocationRecord> locations);

struct ZipAnswer {
  std::string zip;  // the most exact form typed
  ZipPlaces places;
  // The tax table's rate in UTF-8: today's, or on the day asked the rate then; none without.
  std::optional<std::string> table_rate;
  // Today's rate's last change in the journal; none with a day or without a journal row.
  std::optional<LastChange> last;
  // On a day: where the rate then comes from ("today", "before batch 4", "scheduled change 2").
  std::string from;
  // The parts by the jurisdictions, which answer in place of the tax table when they cover the
  // zip code.
  std::optional<ZipParts> parts;
  // Without parts by the jurisdictions: the parts an import kept of the tax table's rate
  // (zip_part_table.h).
  std::optional<std::vector<RatePart>> kept;
  // The rate answered: the jurisdictions' parts' sum, else the tax table's rate.
  std::optional<std::string> rate;
  // The parts, either kind, add up to parts_sum, another rate than the tax table holds.
  bool parts_differ = false;
  std::string parts_sum;
};

// Answers the zip codes, each given by its forms (zip_forms), in their order: `answer` is called
// with the zip code's place in the list and its answer, for every one with forms. The rates are
// today's, or those at the end of `day`. Returns the changes due by today and not yet applied
// that reach a place of a zip code answered, in the order due_changes gives them.
std::vector<PendingChange> look_up_zips(
    store::TableStore& store, const std::vector<std::vector<std::string>>& forms_of, Date today,
    const std::optional<Date>& day,
    const std::function<void(std::size_t, const ZipAnswer&)>& answer);

}  // namespace kav::rates
