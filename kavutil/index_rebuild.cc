#include "kavutil/index_rebuild.h"

#include <string>

#include "common/records.h"

namespace kav::util {

namespace {

int table_number(kav::TableKind kind) {
  return kind == kav::TableKind::Location ? kLocationTable : kTaxTable;
}

// The seven deletes, then the seven creates, as one unit of work over both files: a failing
// create undoes the whole rebuild, so no table is left with fewer indexes than it had. An
// index a table lacks is not deleted, so a damaged or empty set is made whole instead of
// stopping half-way.
void rebuild_indexes(ProgramState& state) {
  store::TableStore& store = state.store;
  const auto& set = kav::rebuild_index_set();
  store.begin_work();
  try {
    for (const kav::IndexSpec& index : set) {
      // A break between the steps rolls the whole unit back: both index sets stay as they were.
      state.console.check_break();
      const int table = table_number(index.table);
      if (store.has_index(table, index.name)) store.delete_index(table, index.name);
    }
    state.console.move_to(5, 5);
    state.console.print_line("Rebuilding Indicies");
    for (std::size_t step = 0; step < set.size(); ++step) {
      state.console.move_to(7, 5);
      state.console.print_line(std::to_string(step + 1) + " of " + std::to_string(set.size()));
      // The step's text must be on the screen while its index is built.
      state.console.flush();
      state.console.check_break();
      store.create_index(table_number(set[step].table), set[step].name, false, set[step].columns);
    }
  } catch (...) {
    store.rollback_work();
    throw;
  }
  store.commit_work();
}

}  // namespace

void index_rebuild(ProgramState& state) {
  start_screen(state);
  state.console.move_to(3, 5);
  state.console.print_line("Dropping Current Indicies");
  state.console.flush();
  rebuild_indexes(state);
  state.console.move_to(15, 5);
  state.console.print_line("Task Completed ... Press any key");
  state.console.wait_key();
}

}  // namespace kav::util
