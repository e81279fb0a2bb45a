// An import of a rate table as one piece of work: the plan made against the tables as they are,
// and the rates written only when nothing stands in the way, all within one unit of work.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <vector>

#include "rates/current_rates.h"
#include "rates/layer.h"
#include "rates/rate_import_plan.h"
#include "rates/rate_table_formats.h"
#include "rates/work_progress.h"
#include "store/table_store.h"

namespace kav::rates {

struct ImportOptions {
  std::optional<TableFormat> format{};  // guessed from the header line when not given
  bool dry_run = false;                 // write nothing, whatever the plan
  bool skip_bad_rows = false;           // import the other rows when some are refused
  bool accept_review = false;           // write even when the plan asks for a review
  std::uint64_t input_size = 0;         // bytes of the file, for the progress
};

enum class ImportOutcome {
  Written,      // the writes are in the tax table (none when nothing changed)
  DryRun,       // nothing written, as asked
  RefusedRows,  // nothing written: rows were refused
  NeedsReview,  // nothing written: the plan asks for a review
};

struct ImportResult {
  TableFormat format;
  ImportPlan plan;
  ImportOutcome outcome;
};

// Writes the plan's rates within the unit of work; write_rates, or a writer that also records
// them.
using RateWriter = std::function<void(store::TableStore&, const std::vector<RateWrite>&)>;

// Reads the file against kLocationTable and kTaxTable and writes when the outcome is Written.
// Everything happens in one unit of work: a failure anywhere leaves the tables as they were.
ImportResult import_rates(store::TableStore& store, std::istream& in, const ImportOptions& options,
                          WorkProgress* progress = nullptr, const RateWriter& writer = write_rates);

}  // namespace kav::rates
