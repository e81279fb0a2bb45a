#include "rates/apply_due.h"

#include <chrono>

#include "common/failure.h"
#include "rates/rate_tables.h"

namespace kav::rates {

namespace {

// Takes back the open unit of a pass that threw; the pass's own failure is the one reported.
void undo_unit(store::TableStore& store) {
  try {
    store.rollback_work();
  } catch (const Failure&) {
    // SQLite undoes an unfinished transaction when the connection closes.
  }
}

}  // namespace

void apply_due(store::TableStore& store, Date today, std::string_view program, std::string_view who,
               PassProgress& progress, const std::function<void(const DueOutcome&)>& done) {
  for (const PendingChange& change : due_changes(store, kTaxTable, today)) {
    const std::string when = utc_stamp(std::chrono::system_clock::now());
    DueOutcome outcome{change, {}, false};
    try {
      outcome.pass = scheduled_pass(
          store, change.target, change_of(change), program, change.effective,
          [&](std::int64_t batch) { mark_applied(store, kTaxTable, change.id, batch, who, when); },
          progress);
    } catch (...) {
      undo_unit(store);
      const auto now = find_pending_change(store, kTaxTable, change.id);
      if (!now || now->status == PendingStatus::Pending) throw;
      outcome.taken_elsewhere = true;
    }
    done(outcome);
  }
}

}  // namespace kav::rates
