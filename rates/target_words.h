// Targets and changes in words, as a batch records them and the rate keeper's program takes
// them: kinds "state", "city", "county", "county-at", "zip".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rates/journal.h"
#include "rates/rate_change.h"

namespace kav::rates {

std::string_view target_kind_name(TargetKind kind);
std::optional<TargetKind> target_kind_named(std::string_view name);

// A name as typed, in UTF-8, as the tables can hold it: a character without a code page 850
// form, and a byte that is not UTF-8, becomes "?". A target is shown, matched and recorded
// under that name alike.
std::string held_name(std::string_view typed);

// "TX", "TX AUSTIN", "TX TRAVIS", "TX TRAVIS at 8.2500", "OH 43201 43202",
// "OH 43201 ... 43215 (12 zip codes)", in UTF-8.
std::string target_words(const RateTarget& target);

// The change as typed: "+0.5", "-.25", "7.25".
std::string change_words(const RateChange& change);

// The header of a pass's batch, its texts in code page 850 as the journal takes them.
BatchHeader pass_header(std::string_view program, const RateTarget& target,
                        const RateChange& change);

}  // namespace kav::rates
