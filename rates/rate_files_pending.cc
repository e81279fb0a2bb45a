// The scheduled changes as a program enters, reads and applies them through RateFiles.
#include "rates/apply_due.h"
#include "rates/pending_changes.h"
#include "rates/pending_review.h"
#include "rates/rate_files.h"
#include "rates/rate_tables.h"
#include "rates/utf8_records.h"
#include "store/work_unit.h"

namespace kav::rates {

std::vector<PendingChange> RateFiles::all_pending_changes() {
  return rates::all_pending_changes(*store_, kTaxTable);
}

std::vector<PendingChange> RateFiles::open_changes() {
  return rates::open_changes(*store_, kTaxTable);
}

std::vector<PendingChange> RateFiles::due_changes(Date day) {
  return rates::due_changes(*store_, kTaxTable, day);
}

std::optional<PendingChange> RateFiles::find_pending_change(std::int64_t id) {
  return rates::find_pending_change(*store_, kTaxTable, id);
}

std::int64_t RateFiles::schedule_change(const PendingChange& change, const PendingReview& review) {
  // Holds the change and its review together: if storing the review fails, the scope ends without
  // a commit and the change entered before it is undone too.
  store::WorkUnit unit(*store_);
  // The change goes in first, because its review is stored under the id this returns.
  const std::int64_t id = add_pending_change(*store_, kTaxTable, change);
  set_pending_review(*store_, kTaxTable, id, review);
  // Without this both writes would be undone when unit leaves its scope at the return.
  unit.commit();
  return id;
}

CancelOutcome RateFiles::cancel_pending_change(std::int64_t id, std::string_view who,
                                               std::string_view when) {
  return rates::cancel_pending_change(*store_, kTaxTable, id, who, when);
}

PendingReview RateFiles::pending_review(std::int64_t id) {
  return rates::pending_review(*store_, kTaxTable, id);
}

std::optional<PendingChange> RateFiles::apply_due(
    Date today, std::string_view program, std::string_view who, PassProgress& progress,
    const std::function<void(const DueOutcome&)>& done,
    const std::function<std::optional<PassScope>(const PendingChange&)>& review) {
  Utf8Rows rows(progress);
  // The review callback is wrapped, not passed on, because the program answers it in UTF-8. The
  // lambda refers to review by reference, so it must not be kept beyond this call.
  return rates::apply_due(*store_, today, program, who, rows, done,
                          [&](const PendingChange& change) -> std::optional<PassScope> {
                            // An empty answer is handed on as empty and not replaced by a blank
                            // scope, so apply_due can still tell the two apart.
                            std::optional<PassScope> scope = review(change);
                            if (scope) scope = cp850_scope(std::move(*scope));
                            return scope;
                          });
}

}  // namespace kav::rates
