// The rate changes, their journal and their undo, as a program makes and reads them through
// RateFiles: the records in UTF-8 (utf8_records.h), what the program gives back in code page
// 850 again before the rates take it.
#include "common/cp850.h"
#include "rates/due_overlap.h"
#include "rates/journal.h"
#include "rates/last_change.h"
#include "rates/rate_files.h"
#include "rates/rate_tables.h"
#include "rates/shared_zips.h"
#include "rates/undo_pass.h"
#include "rates/update_pass.h"
#include "rates/utf8_records.h"

namespace kav::rates {

// Calls the free function of the same name. The rates:: is needed in these methods, because inside
// a member the plain name finds the member and hides the free function.
PassResult RateFiles::update_pass(const RateTarget& target, const RateChange& change,
                                  std::string_view program, PassProgress& progress,
                                  const PassScope& scope) {
  // The pass is handed rows in place of the caller's progress, so what it reports goes through the
  // wrapper first. It is a local of this call, so the pass must be done with it when it returns.
  Utf8Rows rows(progress);
  return rates::update_pass(*store_, target, change, program, rows, cp850_scope(scope));
}

PassResult RateFiles::preview_pass(const RateTarget& target, const RateChange& change,
                                   PassProgress& progress,
                                   const std::vector<std::string>& left_out) {
  Utf8Rows rows(progress);
  return rates::preview_pass(*store_, target, change, rows, cp850_texts(left_out));
}

std::vector<SharedZip> RateFiles::shared_zips(const RateTarget& target,
                                              const std::vector<std::string>& zips) {
  return utf8_shared(rates::shared_zips(*store_, target, cp850_texts(zips)));
}

std::vector<std::string> RateFiles::due_warnings(Date today, std::vector<std::string> zips) {
  // The list came by value, so it can be moved into the conversion.
  return rates::due_warnings(*store_, today, cp850_texts(std::move(zips)));
}

std::vector<Batch> RateFiles::read_batches(const BatchFilter& filter) {
  std::vector<Batch> batches = rates::read_batches(*store_, kTaxTable, filter);
  // Converted in place, so the batches keep the order in which they were read.
  for (Batch& batch : batches) batch = utf8_batch(std::move(batch));
  return batches;
}

std::optional<Batch> RateFiles::read_batch(std::int64_t id) {
  std::optional<Batch> batch = rates::read_batch(*store_, kTaxTable, id);
  // An id without a batch leaves the optional empty, so it is tested before it is dereferenced for
  // the conversion.
  if (batch) batch = utf8_batch(std::move(*batch));
  return batch;
}

std::string RateFiles::batch_note(std::int64_t id) {
  return cp850_to_utf8(rates::batch_note(*store_, kTaxTable, id));
}

std::vector<JournalRow> RateFiles::batch_rows(std::int64_t id) {
  return utf8_journal_rows(rates::batch_rows(*store_, kTaxTable, id));
}

std::vector<ZipChange> RateFiles::zip_changes(std::string_view zip) {
  std::vector<ZipChange> changes = rates::zip_changes(*store_, kTaxTable, utf8_to_cp850(zip));
  // Row and batch are both moved out into a new value, which is complete before it is assigned
  // over the old one.
  for (ZipChange& change : changes)
    change = {utf8_journal_row(std::move(change.row)), utf8_batch(std::move(change.batch))};
  return changes;
}

std::vector<std::optional<LastChange>> RateFiles::last_changes(
    const std::vector<std::string>& zips) {
  return rates::last_changes(*store_, kTaxTable, cp850_texts(zips));
}

// The plan goes out in UTF-8, and preview_undo and undo_pass turn it back with cp850_plan, so a
// program hands them the plan as it got it here.
std::optional<UndoPlan> RateFiles::plan_undo(std::int64_t id) {
  std::optional<UndoPlan> plan = rates::plan_undo(*store_, id);
  if (plan) plan = utf8_plan(std::move(*plan));
  return plan;
}

UndoResult RateFiles::preview_undo(const UndoPlan& plan, PassProgress& progress) {
  Utf8Rows rows(progress);
  return rates::preview_undo(*store_, cp850_plan(plan), rows);
}

UndoResult RateFiles::undo_pass(const UndoPlan& plan, std::string_view program,
                                PassProgress& progress, const std::string& note) {
  Utf8Rows rows(progress);
  // The note is converted like the plan, while program is handed on as it is.
  return rates::undo_pass(*store_, cp850_plan(plan), program, rows, utf8_to_cp850(note));
}

}  // namespace kav::rates
