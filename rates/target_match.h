// Which location records a rate change's target takes in: the rule the update pass walks by,
// also used to work out a change without running it.
#pragma once

#include <span>

#include "common/records.h"
#include "rates/rate_change.h"

namespace kav::rates {

// Whether a location record belongs to the target's state, city or county: each field as a
// whole against the whole reply in the text order, so a reply longer than its field never
// matches; to a zip codes target, when its zip code is one of them. A county-at target's rate is
// not looked at here.
bool in_target(const LocationRecord& location, const RateTarget& target);

// Whether one of the location records belongs to the target.
bool any_in_target(std::span<const LocationRecord> locations, const RateTarget& target);

}  // namespace kav::rates
