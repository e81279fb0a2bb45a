#include "rates/target_match.h"

#include <algorithm>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/text_order.h"

namespace kav::rates {

HeldTarget::HeldTarget(const RateTarget& target)
    : kind(target.kind),
      state(utf8_to_cp850(target.state)),
      place(utf8_to_cp850(target.place)),
      zips(target.zips) {}

bool in_target(const LocationRecord& location, const HeldTarget& target) {
  if (compare_text(text_of(location.state), target.state) != 0) return false;
  switch (target.kind) {
    case TargetKind::WholeState:
      return true;
    case TargetKind::CityInState:
      return compare_text(text_of(location.city), target.place) == 0;
    case TargetKind::ZipCodes:
      return std::binary_search(target.zips.begin(), target.zips.end(),
                                std::string(trim_right(text_of(location.zip_code))));
    case TargetKind::CountyInState:
    case TargetKind::CountyAtRate:
      break;
  }
  return compare_text(text_of(location.county), target.place) == 0;
}

bool any_in_target(std::span<const LocationRecord> locations, const HeldTarget& target) {
  return std::any_of(locations.begin(), locations.end(),
                     [&](const LocationRecord& location) { return in_target(location, target); });
}

}  // namespace kav::rates
