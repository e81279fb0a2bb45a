#include "rates/undo_pass.h"

#include <algorithm>

#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/quoted_input.h"
#include "rates/journaled_unit.h"
#include "rates/rate_tables.h"
#include "rates/tax_record.h"

namespace kav::rates {

namespace {

bool is_held(const UndoPlan& plan, const std::string& zip) {
  return std::binary_search(plan.held.begin(), plan.held.end(), zip);
}

// The rows the undo writes, inside an open unit of work; `writer` is null for a preview.
PassResult put_back(store::TableStore& store, const UndoPlan& plan, PassProgress& progress,
                    BatchWriter* writer) {
  PassResult result;
  auto tax = blank_record<TaxRecord>();
  for (const JournalRow& journaled : plan.rows) {
    progress.safe_point();
    if (is_held(plan, journaled.zip)) continue;
    const bool found = find_tax_record(store, journaled.zip, tax);
    // An addition already gone needs nothing.
    if (!found && !journaled.old_rate) continue;
    progress.counted(++result.count);
    RateRow row{journaled.zip, found ? std::optional(rate_text_of(tax)) : std::nullopt,
                journaled.old_rate};
    if (!found) ++result.added;
    if (writer != nullptr) {
      writer->add_row(row.zip, row.old_rate, row.new_rate, [&] {
        if (!row.new_rate) {
          store.remove(kTaxTable);
          return;
        }
        put_text(tax.zip_code, row.zip);
        put_text(tax.tax_num, *row.new_rate);
        if (found) {
          store.update(kTaxTable, record_bytes(tax));
        } else {
          store.insert(kTaxTable, record_bytes(tax));
        }
      });
    }
    progress.row(row);
  }
  return result;
}

// Inside the undo's unit: the zip codes changed again since the plan was made are all held.
void check_held(store::TableStore& store, const UndoPlan& plan) {
  std::vector<std::string> meanwhile;
  for (const std::string& zip : rewritten_later(store, kTaxTable, plan.batch.id)) {
    if (!is_held(plan, zip)) meanwhile.push_back(zip);
  }
  if (meanwhile.empty()) return;
  constexpr std::size_t kNamed = 5;
  std::string message =
      "Batch " + std::to_string(plan.batch.id) + ": zip codes changed again meanwhile:";
  for (std::size_t i = 0; i < meanwhile.size() && i < kNamed; ++i)
    message += (i == 0 ? " " : ", ") + quoted_input(meanwhile[i]);
  if (meanwhile.size() > kNamed)
    message += " and " + std::to_string(meanwhile.size() - kNamed) + " more";
  throw Failure(message);
}

}  // namespace

std::optional<UndoPlan> plan_undo(store::TableStore& store, std::int64_t id) {
  auto batch = read_batch(store, kTaxTable, id);
  if (!batch) return std::nullopt;
  UndoPlan plan{*batch, batch_rows(store, kTaxTable, id), rewritten_later(store, kTaxTable, id)};
  std::sort(plan.held.begin(), plan.held.end());
  return plan;
}

UndoResult undo_pass(store::TableStore& store, const UndoPlan& plan, std::string_view program,
                     PassProgress& progress, const std::string& note) {
  BatchHeader header{std::string(program), "undo", "batch " + std::to_string(plan.batch.id),
                     "undo"};
  header.note = note;
  UndoResult result;
  result.batch = journaled_unit(store, kTaxTable, header, [&](BatchWriter& writer) {
    // The plan was made outside this unit: another program may have written since.
    check_held(store, plan);
    const PassResult written = put_back(store, plan, progress, &writer);
    result.count = written.count;
    result.added = written.added;
    if (has_schedule_of(store, kTaxTable, plan.batch.id)) {
      // On record even when no tax record is put back: its own undo takes the schedule back.
      writer.open();
      result.schedule = take_back_schedule(store, kTaxTable, plan.batch.id, writer.id(),
                                           login_name(), now_stamp());
    }
  });
  return result;
}

UndoResult preview_undo(store::TableStore& store, const UndoPlan& plan, PassProgress& progress) {
  UndoResult result;
  static_cast<PassResult&>(result) = put_back(store, plan, progress, nullptr);
  result.schedule = schedule_taken_back(store, kTaxTable, plan.batch.id);
  return result;
}

}  // namespace kav::rates
