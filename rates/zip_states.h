// The state a zip code lies in: the location table's states for a zip code it holds, else the
// states the Postal Service gives the zip code's three-digit prefix (data/zip-prefixes.csv,
// compiled in by the build).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "rates/location_table.h"

namespace kav::rates {

// The states of the zip code's three-digit prefix, upper case; none for a prefix that is no
// state's (000 to 004, 099, 213 and the other gaps) or a text that is not a zip code.
std::span<const std::string> prefix_states(std::string_view zip);

// The location's states when it has any, else the zip code's prefix's; location may be null.
std::span<const std::string> zip_states(const LocationZip* location, std::string_view zip);

bool has_state(std::span<const std::string> states, std::string_view state);

// What is said of a zip code with no state, after the words that name it.
inline constexpr std::string_view kNoKnownState =
    " is in neither the location table nor any state's zip-code prefixes";

// "CA", "GU or MP".
std::string states_text(std::span<const std::string> states);

}  // namespace kav::rates
