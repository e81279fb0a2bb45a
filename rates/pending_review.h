// What a scheduled change was entered with beyond its target and change: whether it leaves out
// the zip codes its target shares with other places, and the review accepted when it was
// scheduled. Two columns of TAXpending (pending_changes.h); a change entered without them holds
// 0 and NULL there.
#pragma once

#include <cstdint>
#include <string>

#include "rates/store_types.h"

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
