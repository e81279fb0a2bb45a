// The rate changes, their journal and their undo, as a program makes and reads them through
// RateFiles.
#include "rates/due_overlap.h"
#include "rates/journal.h"
#include "rates/last_change.h"
#include "rates/rate_files.h"
#include "rates/rate_tables.h"
#include "rates/shared_zips.h"
#include "rates/undo_pass.h"
#include "rates/update_pass.h"

namespace kav::rates {

PassResult RateFiles::update_pass(const RateTarget& target, const RateChange& change,
                                  std::string_view program, PassProgress& progress,
                                  const PassScope& scope) {
  return rates::update_pass(*store_, target, change, program, progress, scope);
}

PassResult RateFiles::preview_pass(const RateTarget& target, const RateChange& change,
                                   PassProgress& progress,
                                   const std::vector<std::string>& left_out) {
  return rates::preview_pass(*store_, target, change, progress, left_out);
}

std::vector<SharedZip> RateFiles::shared_zips(const RateTarget& target,
                                              const std::vector<std::string>& zips) {
  return rates::shared_zips(*store_, target, zips);
}

std::vector<std::string> RateFiles::due_warnings(Date today, std::vector<std::string> zips) {
  return rates::due_warnings(*store_, today, std::move(zips));
}

std::vector<Batch> RateFiles::read_batches(const BatchFilter& filter) {
  return rates::read_batches(*store_, kTaxTable, filter);
}

std::optional<Batch> RateFiles::read_batch(std::int64_t id) {
  return rates::read_batch(*store_, kTaxTable, id);
}

std::string RateFiles::batch_note(std::int64_t id) {
  return rates::batch_note(*store_, kTaxTable, id);
}

std::vector<JournalRow> RateFiles::batch_rows(std::int64_t id) {
  return rates::batch_rows(*store_, kTaxTable, id);
}

std::vector<ZipChange> RateFiles::zip_changes(std::string_view zip) {
  return rates::zip_changes(*store_, kTaxTable, zip);
}

std::vector<std::optional<LastChange>> RateFiles::last_changes(
    const std::vector<std::string>& zips) {
  return rates::last_changes(*store_, kTaxTable, zips);
}

std::optional<UndoPlan> RateFiles::plan_undo(std::int64_t id) {
  return rates::plan_undo(*store_, id);
}

PassResult RateFiles::preview_undo(const UndoPlan& plan, PassProgress& progress) {
  return rates::preview_undo(*store_, plan, progress);
}

UndoResult RateFiles::undo_pass(const UndoPlan& plan, std::string_view program,
                                PassProgress& progress, const std::string& note) {
  return rates::undo_pass(*store_, plan, program, progress, note);
}

}  // namespace kav::rates
