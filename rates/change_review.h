// What a person should look at before a change goes in: the warnings of a preview, of an undo
// and of an import. A write whose result has a warning is made only when the review is
// accepted, and its batch says so.
#pragma once

#include <string>
#include <vector>

#include "rates/pass_progress.h"
#include "rates/rate_change.h"
#include "rates/rate_import_plan.h"

namespace kav::rates {

// Warnings of the rows a write would make, each one line: new rates below 0 or above 20
// (kHighestRate), rates that move by more than 3 points (kReviewMove). Rates are compared as
// exact units, so a move of 3 points is not taken for more.
std::vector<std::string> review_rows(const std::vector<RateRow>& rows);

// The rows' warnings after those of the change: a change that reads as zero or is not a number,
// a target that matches no location ("no locations match").
std::vector<std::string> review_change(const RateChange& change, const std::vector<RateRow>& rows,
                                       bool matched_locations);

// An import's reasons for a review: states with many zip codes changing, large moves.
std::vector<std::string> review_import(const ImportSummary& summary);

// The batch's note for a write made with its review accepted; empty without warnings.
std::string accepted_note(const std::vector<std::string>& warnings);

// Two notes as one.
std::string joined_notes(const std::string& first, const std::string& second);

}  // namespace kav::rates
