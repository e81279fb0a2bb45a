// The two files every rate program works on, KAV.DBZ and TAX.DBZ, found and opened the same way
// by kavutil and kavrate.
#pragma once

#include <optional>
#include <string>

#include "store/table_store.h"

namespace kav::rates {

enum class RateFile { Location, Tax };

// The first of the two files that is not there, the location file looked for first; none when
// both are. Opening a table creates a missing file, so this check is the only guard against one.
std::optional<RateFile> missing_rate_file(const std::string& location, const std::string& tax);

// Refuses one file under both names ("<tax> is the same file as <location>": the program would
// wait for its own lock), then opens KAVinfo as kLocationTable and TAXinfo as kTaxTable, brings
// the tax file's tables to this program's version (file_versions.h), and counts days by the
// tax file's calendar from then on (file_calendar.h).
void open_rate_files(store::TableStore& store, const std::string& location, const std::string& tax,
                     store::FileMode mode = store::FileMode::Durable);

}  // namespace kav::rates
