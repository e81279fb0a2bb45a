// The zip code forms a rate keeper types: 12345, 12345-6789, 123456789 and "12345 6789".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kav::rate {

// The forms to look for, most exact first and the 5-digit zip code always last
// ("12345-6789", "123456789", "12345"); empty when the text is no zip code.
std::vector<std::string> zip_forms(std::string_view typed);

}  // namespace kav::rate
