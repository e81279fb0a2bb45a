// An import of a rate table as one piece of work: the plan made against the tables as they are,
// and the rates written only when nothing stands in the way, as one batch of the journal in
// one unit of work, so that an undo of the batch takes the import back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rates/current_rates.h"
#include "rates/import_rows.h"
#include "rates/journal.h"
#include "rates/rate_import_plan.h"
#include "rates/store_types.h"
#include "rates/work_progress.h"

namespace kav::rates {

struct ImportOptions {
  bool dry_run = false;             // write nothing, whatever the plan
  bool skip_bad_rows = false;       // import the other rows when some are refused
  bool accept_review = false;       // write even when the plan asks for a review
  std::uint64_t input_size = 0;     // bytes of the file, for the progress
  std::string program = "kavrate";  // for the batch
  std::string file_name{};          // the batch's target
};

enum class ImportOutcome {
  Written,      // the writes are in the tax table (none when nothing changed)
  DryRun,       // nothing written, as asked
  RefusedRows,  // nothing written: rows were refused, or the file is not text
  NeedsReview,  // nothing written: the plan asks for a review
};

struct ImportResult {
  std::string format;  // the format's name
  ImportPlan plan;
  ImportOutcome outcome;
  std::int64_t batch = 0;  // the journal's batch; 0 when nothing was written
  int not_text_line = 0;   // the line with a NUL byte where reading stopped; 0 for a whole file
};

// Writes one rate, for a test; none for the import's own writes, each record found by one
// search and its rate written by the row id found (pass_tax_rates.h), as write_rate writes it.
using RateWriter = std::function<void(store::TableStore&, const RateWrite&)>;

// What the import does with its plan under the options: refused rows and a review stop it
// unless the options let it go on, a dry run writes nothing.
ImportOutcome outcome_of(const ImportSummary& summary, const ImportOptions& options);

// Writes the plan's rates in the batch (by the writer, or when it is empty as RateWriter says),
// with the note of its review when one was accepted; a plan that finds every rate as it is
// still goes on record, as an empty batch.
void write_plan(store::TableStore& store, BatchWriter& batch, const ImportPlan& plan,
                const RateWriter& writer);

// Reads the rest of the file against kLocationTable and kTaxTable and, when the outcome is
// Written, writes the plan's rates with a batch of kind "import" (target the file name, change
// the format, the note the review accepted), and the parts a vendor's or a shop's table gives
// the zip codes it names in place of theirs (zip_part_table.h). A failure or break anywhere
// leaves the tables and the journal as they were.
ImportResult import_rates(store::TableStore& store, ImportFile& file, const ImportOptions& options,
                          WorkProgress* progress = nullptr, const RateWriter& writer = nullptr);

}  // namespace kav::rates
