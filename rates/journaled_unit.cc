#include "rates/journaled_unit.h"

#include "common/failure.h"
#include "rates/own_tables.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

// Ends the batch of a body that threw; undoes the unit when that fails, so the journal never
// commits apart from the records.
void end_broken_batch(store::TableStore& store, int tax_table, BatchWriter& writer,
                      BatchOutcome outcome) {
  if (!store::FileStatement::in_live_unit(store, tax_table)) return;
  try {
    writer.finish(outcome);
  } catch (const Failure&) {
    undo_quietly(store);
  }
}

}  // namespace

void undo_quietly(store::TableStore& store) {
  try {
    store.rollback_work();
  } catch (const Failure&) {
    // The caller's own failure is the one to report.
  }
}

std::int64_t journaled_unit(store::TableStore& store, int tax_table, const BatchHeader& header,
                            const std::function<void(BatchWriter&)>& body) {
  store.begin_work();
  try {
    check_own_tables(store, tax_table);
  } catch (...) {
    undo_quietly(store);
    throw;
  }
  BatchWriter writer(store, tax_table, header);
  try {
    body(writer);
  } catch (const BreakRequest&) {
    end_broken_batch(store, tax_table, writer, BatchOutcome::Break);
    throw;
  } catch (...) {
    end_broken_batch(store, tax_table, writer, BatchOutcome::Failure);
    throw;
  }
  try {
    writer.finish(BatchOutcome::Complete);
  } catch (...) {
    // The records are written but their rows are not: none of it may commit.
    undo_quietly(store);
    throw;
  }
  store.commit_work();
  return writer.id();
}

}  // namespace kav::rates
