// The calendar of a TAX.DBZ: the one time zone by which every program turns a moment into the
// day a batch is in force from, today's date of a schedule, of apply-due and of lookup --on.
// Programs run under different TZ settings on one file then agree on every day. The zone is
// the one its first writer ran in, kept in a table of ours, as a format:
//   TAXcalendar (zone): one row, the zone's name as TZ gives it ("America/Chicago"), never
//                       empty; made with the first batch or pending change of a file.
#pragma once

#include <optional>
#include <string>

#include "store/table_store.h"

namespace kav::rates {

// The zone the file keeps; none before its first write.
std::optional<std::string> file_zone(store::TableStore& store, int tax_table);

// Counts by the file's zone from now on, where it keeps one.
void use_file_calendar(store::TableStore& store, int tax_table);

// Inside the caller's unit of work: a file without a zone keeps the one the program runs in,
// and the program counts by the file's zone from then on.
void keep_file_zone(store::TableStore& store, int tax_table);

}  // namespace kav::rates
