// The one text order of keys, seeks and comparisons: letters equal regardless of case,
// trailing blanks ignored, only the first 255 characters count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

// Only the first this many characters of a text count in the order.
inline constexpr std::size_t kSignificantLength = 255;

// -1, 0 or 1 for two code page 850 texts.
int compare_text(std::string_view a, std::string_view b);

// The form of a code page 850 text in the text order: texts compare_text finds equal have the
// same form, byte for byte, and unequal ones different forms, so a hash of forms finds equals.
std::string text_order_form(std::string_view text);

// compare_text of the code page 850 forms (utf8_to_cp850) of two UTF-8 texts, as the table
// store keeps them; the order of the store's index collation.
int compare_utf8_text(std::string_view a, std::string_view b);

}  // namespace kav
