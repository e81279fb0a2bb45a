// What a person should look at before a change goes in: the warnings of a preview.
#pragma once

#include <string>
#include <vector>

#include "rates/layer.h"
#include "rates/pass_progress.h"
#include "rates/rate_change.h"

namespace kav::rates {

// Warnings, each one line: a change that reads as zero or is not a number, new rates below 0
// or above 20 (kHighestRate), rates that move by more than 3 points (kReviewMove), a target
// that matches no location ("no locations match"). `rows` are the preview's rows; their rates
// are compared as exact units, so a move of 3 points is not taken for more.
std::vector<std::string> review_change(const RateChange& change, const std::vector<RateRow>& rows,
                                       bool matched_locations);

}  // namespace kav::rates
