// Zip codes that reach beyond a target: a zip code of a county that also lies in another county,
// of a city that also lies in another city, of a state that also lies in another state. A change
// to the target changes its one tax record for every place it lies in.
#pragma once

#include <string>
#include <vector>

#include "rates/rate_change.h"
#include "rates/store_types.h"

namespace kav::rates {

struct SharedZip {
  std::string zip;
  std::vector<std::string> places;  // "ALLEGHENY, PA" (a county or city), "NJ" (a state)
};

// The zip codes among `zips` (a pass's rows, in zip code order) that kLocationTable also holds
// in a place outside the target, each with those places in the order of its records; none for
// a zip codes target. Texts are code page 850; RateFiles::shared_zips gives them in UTF-8.
std::vector<SharedZip> shared_zips(store::TableStore& store, const RateTarget& target,
                                   const std::vector<std::string>& zips);

// "another county", "another city", "another state": what the target's zip codes are shared
// with.
std::string shared_with(TargetKind kind);

// The warning for the shared zip codes; empty when there are none.
std::string shared_warning(TargetKind kind, const std::vector<SharedZip>& shared);

// "15001 also lies in ALLEGHENY, PA": one line a zip code.
std::string shared_line(const SharedZip& shared);

// The zip codes alone, for a pass to leave out.
std::vector<std::string> shared_zip_codes(const std::vector<SharedZip>& shared);

// The batch's note for a pass that left them out.
std::string left_out_note(TargetKind kind, const std::vector<SharedZip>& shared);

}  // namespace kav::rates
