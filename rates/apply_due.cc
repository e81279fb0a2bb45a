#include "rates/apply_due.h"

#include <exception>

#include "rates/rate_tables.h"

namespace kav::rates {

std::optional<PendingChange> apply_due(store::TableStore& store, Date today,
                                       std::string_view program, std::string_view who,
                                       PassProgress& progress,
                                       const std::function<void(const DueOutcome&)>& done,
                                       const DueReview& review) {
  for (const PendingChange& change : due_changes(store, kTaxTable, today)) {
    std::optional<PassScope> scope = PassScope{};
    if (review) scope = review(change);
    if (!scope) return change;
    const std::string when = now_stamp();
    DueOutcome outcome{change, {}, false};
    try {
      outcome.pass = scheduled_pass(
          store, change.target, change_of(change), program, change.effective,
          [&](std::int64_t batch) { mark_applied(store, kTaxTable, change.id, batch, who, when); },
          progress, *scope);
    } catch (...) {
      // The pass's unit is undone already.
      const std::exception_ptr failure = std::current_exception();
      // Another run that applied or cancelled the change meanwhile explains the failure; a
      // lookup that fails itself explains nothing, and the pass's own failure (or break) stands.
      bool taken_elsewhere = false;
      try {
        const auto now = find_pending_change(store, kTaxTable, change.id);
        taken_elsewhere = now && now->status != PendingStatus::Pending;
      } catch (...) {
      }
      if (!taken_elsewhere) std::rethrow_exception(failure);
      outcome.taken_elsewhere = true;
    }
    done(outcome);
  }
  return std::nullopt;
}

}  // namespace kav::rates
