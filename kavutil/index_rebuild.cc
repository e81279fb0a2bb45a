#include <vector>

#include "common/records.h"
#include "kavutil/operations.h"

namespace kavutil {

namespace {

int table_number(kav::TableKind kind) {
  return kind == kav::TableKind::Location ? kLocationTable : kTaxTable;
}

// One table's part of the rebuild set, with each index's step number (1 to 7).
struct Step {
  int number;
  const kav::IndexSpec* spec;
};

std::vector<Step> steps_of(kav::TableKind kind) {
  std::vector<Step> steps;
  const auto& set = kav::rebuild_index_set();
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i].table == kind) steps.push_back({static_cast<int>(i) + 1, &set[i]});
  return steps;
}

// Deletes and creates one table's indexes as one unit of work, so a failing create leaves
// the table with the indexes it had. An index the table lacks is not deleted, so a damaged or
// empty set is made whole instead of stopping half-way.
void rebuild_table(ProgramState& state, kav::TableKind kind, bool first) {
  const int table = table_number(kind);
  const auto steps = steps_of(kind);
  const int total = static_cast<int>(kav::rebuild_index_set().size());
  state.store.begin_work();
  try {
    for (const auto& step : steps)
      if (state.store.has_index(table, step.spec->name))
        state.store.delete_index(table, step.spec->name);
    if (first) {
      state.console.move_to(5, 5);
      state.console.print_line("Rebuilding Indicies");
      state.console.flush();
    }
    for (const auto& step : steps) {
      state.console.move_to(7, 5);
      state.console.print_line(std::to_string(step.number) + " of " + std::to_string(total));
      // The step's text must be on the screen while its index is built.
      state.console.flush();
      state.store.create_index(table, step.spec->name, false, step.spec->columns);
    }
  } catch (...) {
    state.store.rollback_work();
    throw;
  }
  state.store.commit_work();
}

}  // namespace

void index_rebuild(ProgramState& state) {
  start_screen(state);
  state.console.move_to(3, 5);
  state.console.print_line("Dropping Current Indicies");
  state.console.flush();
  // A break is taken only between the two tables' units of work, never inside one, so the
  // break path never commits half a table's rebuild.
  state.console.check_break();
  rebuild_table(state, kav::TableKind::Location, true);
  state.console.check_break();
  rebuild_table(state, kav::TableKind::Tax, false);
  state.console.move_to(15, 5);
  state.console.print_line("Task Completed ... Press any key");
  state.console.wait_key();
}

}  // namespace kavutil
