// The tables of ours in the tax file beside TAXinfo: the journal (TAXbatch, TAXchange,
// TAXlatest), the pending changes (TAXpending), the file's calendar (TAXcalendar) and the
// jurisdictions with their boundaries (TAXjurisdiction, TAXboundary). Before anything writes
// them, each one the file holds must have the shape we make it in: its columns with their
// declared types, NOT NULL, defaults and key, whether it keeps row ids, and exactly our indexes
// with their columns. Any other shape is another program's table, whose rows we could not count
// on (a TEXT id gives a batch no number), so the file is refused before a thing is written. A
// file made before versions were kept (file_versions.h) may hold them in a shape we made
// before, which the steps bring to the shape now.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/table_store.h"

namespace kav::rates {

// The table's shape as the file holds it, one fact a line ("column id INTEGER KEY 1",
// "index TAXbatch_time (time)"), in a fixed order; empty when there is no object of the name.
std::vector<std::string> stored_shape(store::TableStore& store, int tax_table,
                                      const std::string& table);

// Whether the file holds the table, or the table the column.
bool has_own_table(store::TableStore& store, int tax_table, std::string_view table);
bool has_column(store::TableStore& store, int tax_table, std::string_view table,
                std::string_view column);
// Whether the file holds any of our tables.
bool holds_own_tables(store::TableStore& store, int tax_table);

// Fails, naming the table and its first fact that is not ours, unless each of our tables that
// the file holds is in a shape we make or made it in: the check of a file of version 0 before
// its steps.
void check_earlier_shapes(store::TableStore& store, int tax_table);

// Inside a unit of work that writes: brings the file up to date (file_versions.h), then fails,
// naming the table and its first fact that is not ours, unless each of our tables that the
// file holds is in the shape we make it in. A table that is missing is made by its first write.
void check_own_tables(store::TableStore& store, int tax_table);

}  // namespace kav::rates
