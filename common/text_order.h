// The one text order of keys, seeks and comparisons: letters equal regardless of case,
// trailing blanks ignored, only the first 255 characters count.
#pragma once

#include <string_view>

namespace kav {

// -1, 0 or 1 for two code page 850 texts. The index collation of the table store calls this
// same function on the stored texts.
int compare_text(std::string_view a, std::string_view b);

}  // namespace kav
