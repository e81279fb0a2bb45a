// The update pass: applies one rate change to the tax records of a target's zip codes.
#pragma once

#include "common/records.h"
#include "kavutil/program_state.h"
#include "kavutil/rate_types.h"

namespace kavutil {

// Walks the target's location records along the State or County index, writes each zip code's
// new rate once (updating its tax record or inserting one), shows "Updated:  " with the count
// at row 15 and returns the count of tax records written. The pass is one unit of work.
int update_pass(ProgramState& state, const RateTarget& target, const RateChange& change);

// The rate a tax record holds: the numeric value of all of TaxNum, in single precision.
float stored_rate(const kav::TaxRecord& tax);

// Writes a rate into TaxNum as rate text, cut or blank-filled to the field.
void store_rate(kav::TaxRecord& tax, float rate);

}  // namespace kavutil
