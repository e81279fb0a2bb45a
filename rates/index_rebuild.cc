#include "rates/index_rebuild.h"

#include "common/records.h"
#include "rates/rate_tables.h"
#include "store/table_store.h"
#include "store/work_unit.h"

namespace kav::rates {

namespace {

int table_number(TableKind kind) {
  return kind == TableKind::Location ? kLocationTable : kTaxTable;
}

}  // namespace

void rebuild_indexes(RateFiles& files, RebuildProgress& progress) {
  store::TableStore& store = files.store();
  const auto& set = rebuild_index_set();
  store::WorkUnit unit(store);
  for (const IndexSpec& index : set) {
    progress.deleting();
    const int table = table_number(index.table);
    if (store.has_index(table, index.name)) store.delete_index(table, index.name);
  }
  for (std::size_t step = 0; step < set.size(); ++step) {
    progress.creating(step + 1, set.size());
    store.create_index(table_number(set[step].table), set[step].name, false, set[step].columns);
  }
  unit.commit();
}

}  // namespace kav::rates
