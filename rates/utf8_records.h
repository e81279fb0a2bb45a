// The records of a pass and of the journal as the programs take them, in UTF-8, made from the
// code page 850 forms the rates work in; and what the programs give back (zip codes, a pass's
// scope, an undo's plan, an import's file name, an export's states) in code page 850 again.
// RateFiles turns each once, at its boundary.
#pragma once

#include <string>
#include <vector>

#include "rates/journal.h"
#include "rates/pass_progress.h"
#include "rates/rate_as_of.h"
#include "rates/rate_export.h"
#include "rates/rate_import.h"
#include "rates/shared_zips.h"
#include "rates/undo_pass.h"
#include "rates/update_pass.h"

namespace kav::rates {

std::vector<std::string> utf8_texts(std::vector<std::string> texts);
std::vector<std::string> cp850_texts(std::vector<std::string> texts);

RateRow utf8_row(RateRow row);
Batch utf8_batch(Batch batch);
JournalRow utf8_journal_row(JournalRow row);
std::vector<JournalRow> utf8_journal_rows(std::vector<JournalRow> rows);
std::vector<SharedZip> utf8_shared(std::vector<SharedZip> shared);
std::vector<ScheduledStep> utf8_steps(std::vector<ScheduledStep> steps);
UndoPlan utf8_plan(UndoPlan plan);
UndoPlan cp850_plan(UndoPlan plan);
PassScope cp850_scope(PassScope scope);
// An import's plan in UTF-8: its findings and its writes, each turned where it stands.
ImportResult utf8_import(ImportResult result);
ImportOptions cp850_import(ImportOptions options);
ExportOptions cp850_export(ExportOptions options);

// Hands each row of a pass on in UTF-8 to the program's progress; a row all ASCII, which is
// the same in both, as it is, without a copy.
class Utf8Rows : public PassProgress {
 public:
  explicit Utf8Rows(PassProgress& shown) : shown_(shown) {}
  void counted(int count) override { shown_.counted(count); }
  void safe_point() override { shown_.safe_point(); }
  void row(const RateRow& row) override;

 private:
  PassProgress& shown_;
};

}  // namespace kav::rates
