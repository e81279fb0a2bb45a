// The two-digit FIPS codes of the states, the District of Columbia and the territories, by the
// postal codes the location records use: county shapes are known by a FIPS code whose first two
// digits are their state's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kav::rates {

// "06" for "CA" (either case); none for a text that is no state's postal code.
std::optional<std::string> state_fips(std::string_view postal);

// "CA" for "06"; none for a code that is no state's.
std::optional<std::string> state_postal(std::string_view fips);

}  // namespace kav::rates
