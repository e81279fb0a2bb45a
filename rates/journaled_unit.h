// A change to the tax table as one unit of work together with its batch in the journal.
#pragma once

#include <cstdint>
#include <functional>

#include "rates/journal.h"
#include "rates/pass_progress.h"
#include "store/table_store.h"

namespace kav::rates {

// Opens a unit of work, checks the shape of our tables in the tax file (own_tables.h; a foreign
// one fails before anything is written), starts the batch on the tax table's file, runs the
// body, ends the batch complete and commits; returns the batch's id. When the body throws, the
// unit is undone, or with Interrupted::Kept the batch is ended as a break (BreakRequest) or a
// failure (anything else) with exactly the rows whose records were written and the unit is
// committed; the body's exception goes on either way. When the batch cannot be brought to agree
// with the records, the unit is undone.
std::int64_t journaled_unit(store::TableStore& store, int tax_table, const BatchHeader& header,
                            const std::function<void(BatchWriter&)>& body,
                            Interrupted interrupted = Interrupted::Undone);

}  // namespace kav::rates
