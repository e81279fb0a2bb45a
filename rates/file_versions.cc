#include "rates/file_versions.h"

#include <array>
#include <string>

#include "common/failure.h"
#include "common/records.h"
#include "rates/journal_tables.h"
#include "rates/own_tables.h"
#include "rates/pending_changes.h"
#include "store/file_statement.h"
#include "store/work_unit.h"

namespace kav::rates {

using store::FileStatement;

namespace {

struct Step {
  int version;  // the version the step brings a file to
  void (*run)(store::TableStore& store, int tax_table);
  // The stamp of that version: a pragma takes no bound value.
  store::FixedSql stamp;
};

// In the order they came; the last one's version is this program's.
constexpr std::array<Step, kTaxFileVersion> kSteps = {{
    // A batch keeps the day its change is in force from, and its note.
    {1, add_batch_columns, "PRAGMA user_version = 1"},
    // A scheduled change keeps how its review went.
    {2, add_review_columns, "PRAGMA user_version = 2"},
    // A zip code's journal rows are a chain from its newest, so that a pass appends.
    {3, chain_zip_histories, "PRAGMA user_version = 3"},
    // A scheduled change may be of a list of zip codes, scheduled and cancelled by an import.
    {4, add_zip_target_columns, "PRAGMA user_version = 4"},
}};

constexpr bool numbered_in_order() {
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    if (kSteps[i].version != static_cast<int>(i) + 1) return false;
  }
  return true;
}
static_assert(numbered_in_order(), "each step brings the file to the version after the last");

[[noreturn]] void refuse_newer(int version) {
  throw Failure(std::string(kTaxFile) + " is of version " + std::to_string(version) +
                ", made by a newer program than this one (version " +
                std::to_string(kTaxFileVersion) + "); nothing was written");
}

}  // namespace

int tax_file_version(store::TableStore& store, int tax_table) {
  // The pragma itself, not its table-valued form: that one's first use declares a virtual table,
  // a good part of a program's start.
  FileStatement query(store, tax_table, "PRAGMA user_version");
  query.next_row();
  return static_cast<int>(query.integer(0));
}

void bring_up_to_date(store::TableStore& store, int tax_table) {
  const int version = tax_file_version(store, tax_table);
  if (version == kTaxFileVersion) return;
  if (version > kTaxFileVersion) refuse_newer(version);
  check_earlier_shapes(store, tax_table);
  // A file of none of our tables has nothing to bring up; its first table stamps it.
  if (!holds_own_tables(store, tax_table)) return;
  for (const Step& step : kSteps) {
    if (step.version <= version) continue;
    step.run(store, tax_table);
    FileStatement(store, tax_table, step.stamp).next_row();
  }
}

void stamp_tax_file_version(store::TableStore& store, int tax_table) {
  FileStatement(store, tax_table, kSteps.back().stamp).next_row();
}

void open_tax_file_version(store::TableStore& store, int tax_table, store::FileMode mode) {
  const int version = tax_file_version(store, tax_table);
  if (version == kTaxFileVersion) return;
  if (version > kTaxFileVersion) refuse_newer(version);
  if (!holds_own_tables(store, tax_table)) return;
  if (mode == store::FileMode::ReadOnly) {
    throw Failure(std::string(kTaxFile) + " is of version " + std::to_string(version) +
                  ", older than this program reads (version " + std::to_string(kTaxFileVersion) +
                  "), and it is opened read-only: any other kavrate command, or kavutil, brings "
                  "it up to date; nothing was written");
  }
  if (FileStatement::in_live_unit(store, tax_table)) {
    bring_up_to_date(store, tax_table);
    return;
  }
  store::WorkUnit unit(store);
  bring_up_to_date(store, tax_table);
  unit.commit();
}

}  // namespace kav::rates
