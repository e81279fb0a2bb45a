// The update pass: applies one rate change to the tax records of a target's zip codes.
#pragma once

#include "rates/layer.h"
#include "rates/pass_progress.h"
#include "rates/rate_change.h"
#include "store/table_store.h"

namespace kav::rates {

// Walks the target's location records (kLocationTable) along the State or County index, writes
// each zip code's new rate once into kTaxTable (updating its tax record or inserting one),
// reports each count to the progress and returns the count of tax records written. The pass is
// one unit of work.
int update_pass(store::TableStore& store, const RateTarget& target, const RateChange& change,
                PassProgress& progress);

}  // namespace kav::rates
