// The update pass: applies one rate change to the tax records of a target's zip codes, and its
// preview, the same walk writing nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/effective_date.h"
#include "rates/pass_progress.h"
#include "rates/rate_change.h"
#include "rates/store_types.h"

namespace kav::rates {

// Zip codes of a target that a pass leaves out, in zip code order: those shared with another
// place, when the rate keeper asks for them to be left out.
using LeftOut = std::vector<std::string>;

// What a pass is written with beyond its target and change.
struct PassScope {
  LeftOut left_out{};  // passed by, neither counted nor written
  std::string note{};  // the batch's note (journal.h)
  // What a pass broken off or failed half-way leaves: the utility keeps what it wrote, the
  // command line takes it back whole.
  Interrupted interrupted = Interrupted::Undone;
};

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
                       std::string_view program, PassProgress& progress,
                       const PassScope& scope = {});

// A scheduled change's pass, as update_pass but with its batch in force from `in_force` (the
// change's effective date, whenever it is applied) and written even when the target has no
// locations. `first` runs in the pass's unit of work, given the batch, before the walk: what
// it writes (the change marked applied) lands with the pass or not at all, and what it throws
// ends the pass before any tax record is written.
PassResult scheduled_pass(store::TableStore& store, const RateTarget& target,
                          const RateChange& change, std::string_view program, Date in_force,
                          const std::function<void(std::int64_t batch)>& first,
                          PassProgress& progress, const PassScope& scope = {});

// The same walk in a unit of work that is undone at its end: the rows the pass would write.
PassResult preview_pass(store::TableStore& store, const RateTarget& target,
                        const RateChange& change, PassProgress& progress,
                        const LeftOut& left_out = {});

}  // namespace kav::rates
