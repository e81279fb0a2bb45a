// Text cells that a spreadsheet opening an exported table would take for a formula: a text whose
// first character other than a space is =, +, -, @, a tab or a carriage return is written with
// an apostrophe before it, as spreadsheet users mark a text, and an import takes that apostrophe
// off again. A text that starts with an apostrophe gets one too, so taking one off always gives
// back the text as it was.
#pragma once

#include <string>
#include <string_view>

namespace kav::rates {

// Whether the text needs the apostrophe before it.
bool starts_like_formula(std::string_view text);

// The text as a cell of an export: the apostrophe put before it when it needs one.
std::string neutralised_cell(std::string_view text);

// The text of a cell an export wrote: the apostrophe that neutralised_cell put before it taken
// off, any other cell as it is.
std::string_view cell_text(std::string_view cell);

}  // namespace kav::rates
