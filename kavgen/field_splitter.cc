#include "kavgen/field_splitter.h"

#include <algorithm>

#include "common/fixed_text.h"

namespace kav::kavgen {

namespace {

// The delimiter work area holds ten characters; a longer set is cut to them.
constexpr std::size_t kDelimiterArea = 10;

// The source files' field delimiter.
constexpr char kDelimiter = '|';

bool leading_filler(char c) {
  return c == ' ' || c == '\t' || c == '\0';
}

}  // namespace

std::string_view next_token(std::ptrdiff_t& position, std::string_view text,
                            std::string_view delimiters) {
  if (text.empty()) return {};
  delimiters = delimiters.substr(0, std::min(delimiters.size(), kDelimiterArea));

  const std::size_t length = text.size();
  const std::ptrdiff_t start = std::max<std::ptrdiff_t>(position - 1, 0);
  position = start;
  if (static_cast<std::size_t>(start) > length) return {};

  // Leading blanks, TABs and NULs belong to the token and are never delimiters; the position
  // passes over them, and over the first other character.
  std::size_t index = static_cast<std::size_t>(start);
  while (index < length && leading_filler(text[index])) ++index;
  position = static_cast<std::ptrdiff_t>(index);
  if (index == length) return {};
  // One delimiter, as every source line has, is found by the library's byte search. The
  // position ends one past the consumed delimiter (or one past the text's end).
  const std::size_t found = delimiters.size() == 1 ? text.find(delimiters[0], index)
                                                   : text.find_first_of(delimiters, index);
  const std::size_t stop = std::min(found, length);
  position = static_cast<std::ptrdiff_t>(stop + 1 + (stop < length ? 1 : 0));
  return text.substr(static_cast<std::size_t>(start), stop - static_cast<std::size_t>(start));
}

void split_line(std::string_view line, FieldTable& fields, LocationRecord& record) {
  std::ptrdiff_t position = 1;
  const auto length = static_cast<std::ptrdiff_t>(line.size());
  std::size_t reached = 0;  // slots written in this split
  for (std::size_t slot = 0; slot < FieldTable::kSlots; ++slot) {
    // A delimiter right at the position is an empty field: its column is blank and the fields
    // after it keep their places. An empty token anywhere else is the line's end; it is
    // stored too.
    const bool empty_field =
        position <= length && line[static_cast<std::size_t>(position - 1)] == kDelimiter;
    const std::string_view token = next_token(position, line, std::string_view(&kDelimiter, 1));
    fields.slots[slot].assign(token);
    if (token.empty() && !empty_field) break;
    reached = slot + 1;
  }

  const auto column = [&](std::size_t slot) -> std::string_view {
    return slot < reached ? std::string_view(fields.slots[slot]) : std::string_view();
  };
  put_text(record.zip_code, column(0));
  put_text(record.state, column(1));
  put_text(record.area, column(2));
  put_text(record.city, column(3));
  put_text(record.county, column(4));
}

}  // namespace kav::kavgen
