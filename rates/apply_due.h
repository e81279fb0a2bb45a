// Applying the scheduled changes whose day has come: each one pass with its batch, in force
// from the change's date, and the change marked applied in the same unit of work, so that a
// second run, or a run after a crash, applies nothing twice.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "rates/effective_date.h"
#include "rates/pass_progress.h"
#include "rates/pending_changes.h"
#include "rates/store_types.h"
#include "rates/update_pass.h"

namespace kav::rates {

struct DueOutcome {
  PendingChange change;
  PassResult pass;
  // Another run applied or cancelled the change between the reading of the due changes and
  // its unit of work: nothing was written for it here.
  bool taken_elsewhere = false;
};

// What a change is applied with, given before its pass; none holds it back for a review.
using DueReview = std::function<std::optional<PassScope>(const PendingChange&)>;

// Applies every change pending with a date on or before `today`, by date and then by entry,
// each as a scheduled pass for `program` marked applied by `who`, and reports each to `done`
// once it is committed. A change whose pass fails or is broken off is undone whole and stays
// pending, and the failure is thrown: the changes before it stay applied, the ones after it
// stay pending for the next run. `review`, when given, is asked before each pass (outside a
// unit of work); a change it holds back stays pending with the ones after it, in their order,
// and is returned.
std::optional<PendingChange> apply_due(store::TableStore& store, Date today,
                                       std::string_view program, std::string_view who,
                                       PassProgress& progress,
                                       const std::function<void(const DueOutcome&)>& done,
                                       const DueReview& review = {});

}  // namespace kav::rates
