// What a scheduled change was entered with beyond its target and change: whether it leaves out
// the zip codes its target shares with other places, and the review accepted when it was
// scheduled. Two columns of TAXpending, added to a table made before them (add_pending_columns)
// when a change is entered with either; a change without them has neither.
#pragma once

#include <cstdint>
#include <string>

#include "rates/layer.h"
#include "store/table_store.h"

namespace kav::rates {

struct PendingReview {
  bool skip_shared = false;
  std::string accepted{};  // the accepted warnings' note (change_review.h); empty for none
};

// Records it for the change, in the unit of work that entered the change.
void set_pending_review(store::TableStore& store, int tax_table, std::int64_t id,
                        const PendingReview& review);

// What the change was entered with; the defaults for a change entered without.
PendingReview pending_review(store::TableStore& store, int tax_table, std::int64_t id);

}  // namespace kav::rates
