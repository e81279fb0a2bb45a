// The update pass: applies one rate change to the tax records of a target's zip codes, and its
// preview, the same walk writing nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "rates/layer.h"
#include "rates/pass_progress.h"
#include "rates/rate_change.h"
#include "store/table_store.h"

namespace kav::rates {

struct PassResult {
  int count = 0;           // tax records written (or, in a preview, that would be)
  int added = 0;           // of those, records new to the tax table
  int locations = 0;       // location records of the target met
  std::int64_t batch = 0;  // the journal's batch; 0 for a preview
};

// Walks the target's location records (kLocationTable) along the State or County index, writes
// each zip code's new rate once into kTaxTable (updating its tax record or inserting one),
// reports each count and row to the progress. The pass is one unit of work with its batch in
// the journal, written for `program` (journaled_unit.h says how a pass that throws ends).
PassResult update_pass(store::TableStore& store, const RateTarget& target, const RateChange& change,
                       std::string_view program, PassProgress& progress);

// The same walk in a unit of work that is undone at its end: the rows the pass would write.
PassResult preview_pass(store::TableStore& store, const RateTarget& target,
                        const RateChange& change, PassProgress& progress);

}  // namespace kav::rates
