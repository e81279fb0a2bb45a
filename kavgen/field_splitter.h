// Cutting a source line at "|" into the columns of a location record.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/records.h"

namespace kav::kavgen {

// The next token of a text from a 1-based position, ended by one of the delimiter characters
// (only the first 10 count) or by the text's end. Blanks, TABs and NULs at the token's start
// stay in it and are never taken as delimiters. The position moves on in place; an empty
// result means no token was found there. The result is a view into the text.
//
// The position is wider than a 16-bit counter so that a line of any length splits the same way
// instead of overflowing.
std::string_view next_token(std::ptrdiff_t& position, std::string_view text,
                            std::string_view delimiters);

// The ten token slots of the splitter. They live for the whole run and are never cleared: each
// split writes the slots it reaches and leaves the others as an earlier line put them.
struct FieldTable {
  static constexpr std::size_t kSlots = 10;
  std::array<std::string, kSlots> slots;
};

// Splits the line at "|" into the field table and puts slots 1 to 5 into the record's columns,
// cut or blank-filled. An empty field (two "|" in a row, or "|" first) gives a blank column and
// the split goes on, so the fields after it keep their places; the split ends at the line's end
// (or where only blanks are left) or after the tenth slot. Columns the split did not reach are
// blank, so a short line never carries an earlier line's values into its record.
void split_line(std::string_view line, FieldTable& fields, LocationRecord& record);

}  // namespace kav::kavgen
