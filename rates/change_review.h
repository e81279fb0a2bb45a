// What a person should look at before a change goes in: the warnings of a preview.
#pragma once

#include <string>
#include <vector>

#include "rates/layer.h"
#include "rates/pass_progress.h"
#include "rates/rate_change.h"

namespace kav::rates {

inline constexpr double kLowestRate = 0;
inline constexpr double kHighestRate = 20;
inline constexpr double kLargestStep = 3;

// Warnings, each one line: a change that reads as zero or is not a number, new rates below 0
// or above 20, rates that move by more than 3 points, a target that matches no location
// ("no locations match"). `rows` are the preview's rows.
std::vector<std::string> review_change(const RateChange& change, const std::vector<RateRow>& rows,
                                       bool matched_locations);

// Whether the change's magnitude holds a digit at all.
bool has_digits(const RateChange& change);

}  // namespace kav::rates
