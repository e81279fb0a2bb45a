// The states' FIPS numbers, by which the states' official rate and boundary files name them.
#pragma once

#include <string_view>

namespace kav::rates {

// The postal code of the state, the District of Columbia or a territory with the FIPS number
// ("OH" for 39); empty for a number that names none.
std::string_view state_of_fips(int fips);

}  // namespace kav::rates
