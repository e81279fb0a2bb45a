// A rate's parts as one cell of a report: a JSON list of {kind, code, name, rate} for JSON, a
// line "state OH 5.7500; county FRANKLIN 1.2500" for text and CSV.
#pragma once

#include <string>
#include <vector>

#include "kavrate/report.h"
#include "rates/zip_stacks.h"

namespace kav::kavrate {

std::string parts_cell(const std::vector<rates::RatePart>& parts, Format format);

}  // namespace kav::kavrate
