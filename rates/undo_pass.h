// Taking a batch back: every row of it put back to its old rate, the tax records it added
// removed (and those it removed added again), as a batch of its own so that an undo can itself
// be undone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/journal.h"
#include "rates/pass_progress.h"
#include "rates/store_types.h"
#include "rates/update_pass.h"
#include "rates/zip_schedule.h"

namespace kav::rates {

struct UndoPlan {
  Batch batch;
  std::vector<JournalRow> rows;
  // Zip codes of the batch that a later batch wrote again: putting them back would overwrite
  // the later change.
  std::vector<std::string> held;
};

// The batch, its rows and its held zip codes; none when the journal does not hold the batch.
std::optional<UndoPlan> plan_undo(store::TableStore& store, std::int64_t id);

struct UndoResult : PassResult {
  // The zip codes changes the batch scheduled that the undo cancelled, and those it had
  // cancelled that are pending again (zip_schedule.h).
  ScheduleTakenBack schedule{};
};

// Puts back every row of the plan but the held ones, and takes back the batch's schedule, in one
// unit of work with a batch of kind "undo", target "batch N", for `program`, with the note
// (journal.h). Reports each row to the progress; a preview writes nothing. Fails, writing
// nothing, when a batch written since the plan was made (by another program) changed again zip
// codes the plan does not hold: the undo would overwrite that change unseen.
UndoResult undo_pass(store::TableStore& store, const UndoPlan& plan, std::string_view program,
                     PassProgress& progress, const std::string& note = {});
// The rows the undo would put back, and what it would take back of the batch's schedule.
UndoResult preview_undo(store::TableStore& store, const UndoPlan& plan, PassProgress& progress);

}  // namespace kav::rates
