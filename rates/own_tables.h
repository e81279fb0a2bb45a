// The tables of ours in the tax file beside TAXinfo: the journal (TAXbatch, TAXchange), the
// pending changes (TAXpending), the jurisdictions with their boundaries (TAXjurisdiction,
// TAXboundary) and the parts of zip codes' rates (TAXzippart). Before anything writes them, each
// one the file holds must have the shape we make it in: its columns with their declared types, NOT
// NULL, defaults and key, whether it keeps row ids, and exactly our indexes with their columns. Any
// other shape is another program's table, whose rows we could not count on (a TEXT id gives a batch
// no number), so the file is refused before a thing is written.
#pragma once

#include <string>
#include <vector>

#include "rates/layer.h"
#include "store/table_store.h"

namespace kav::rates {

// The table's shape as the file holds it, one fact a line ("column id INTEGER KEY 1",
// "index TAXbatch_time (time)"), in a fixed order; empty when there is no object of the name.
std::vector<std::string> stored_shape(store::TableStore& store, int tax_table,
                                      const std::string& table);

// Fails, naming the table and its first fact that is not ours, unless each of our tables that
// the file of the tax table holds is in one of the shapes we make (or made) it in. A table
// that is missing is made by its first write.
void check_own_tables(store::TableStore& store, int tax_table);

}  // namespace kav::rates
