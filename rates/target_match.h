// Which location records a rate change's target takes in: the rule the update pass walks by,
// also used to work out a change without running it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/rate_change.h"

namespace kav::rates {

// A target's names as the location records hold them, in code page 850: made once for a walk
// of many records, and used while the target stands.
struct HeldTarget {
  explicit HeldTarget(const RateTarget& target);
  TargetKind kind;
  std::string state;
  std::string place;
  const std::vector<std::string>& zips;  // the target's
};

// Whether a location record belongs to the target's state, city or county: each field as a
// whole against the whole reply in the text order, so a reply longer than its field never
// matches; to a zip codes target, when its zip code is one of them. A county-at target's rate is
// not looked at here.
bool in_target(const LocationRecord& location, const HeldTarget& target);

// Whether one of the location records belongs to the target.
bool any_in_target(std::span<const LocationRecord> locations, const HeldTarget& target);

}  // namespace kav::rates
