// Fields written as CSV, quoted through libcsv.
#pragma once

#include <string>
#include <string_view>

namespace kav::rates {

enum class Quoting { WhenNeeded, Always };

// Appends the field, quoted (double quotes doubled) when asked to or when a reader would not
// read it back as it is: a comma, a double quote, a line end, or a blank at either end.
void append_csv_field(std::string& line, std::string_view field, Quoting quoting);

}  // namespace kav::rates
