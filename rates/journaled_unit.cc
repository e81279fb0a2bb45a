#include "rates/journaled_unit.h"

#include "common/failure.h"
#include "rates/own_tables.h"
#include "store/file_statement.h"
#include "store/work_unit.h"

namespace kav::rates {

namespace {

// Keeps what a body that threw had written: its batch ended with the outcome, then the unit
// committed. A batch that cannot be ended leaves the unit to be undone, so the journal never
// commits apart from the records. A failed commit of a break is the news (nothing was kept);
// that of a failure leaves the body's own failure to report.
void keep_interrupted(store::WorkUnit& unit, store::TableStore& store, int tax_table,
                      BatchWriter& writer, BatchOutcome outcome) {
  if (!store::FileStatement::in_live_unit(store, tax_table)) return;
  try {
    writer.finish(outcome);
  } catch (const Failure&) {
    return;
  }
  if (outcome == BatchOutcome::Break) {
    unit.commit();
    return;
  }
  try {
    unit.commit();
  } catch (const Failure&) {
    // The body's failure is the one to report.
  }
}

}  // namespace

std::int64_t journaled_unit(store::TableStore& store, int tax_table, const BatchHeader& header,
                            const std::function<void(BatchWriter&)>& body,
                            Interrupted interrupted) {
  store::WorkUnit unit(store);
  check_own_tables(store, tax_table);
  BatchWriter writer(store, tax_table, header);
  try {
    body(writer);
  } catch (const BreakRequest&) {
    if (interrupted == Interrupted::Kept)
      keep_interrupted(unit, store, tax_table, writer, BatchOutcome::Break);
    throw;
  } catch (...) {
    if (interrupted == Interrupted::Kept)
      keep_interrupted(unit, store, tax_table, writer, BatchOutcome::Failure);
    throw;
  }
  // A batch that cannot be ended undoes the records with it, at the unit's end.
  writer.finish(BatchOutcome::Complete);
  unit.commit();
  return writer.id();
}

}  // namespace kav::rates
