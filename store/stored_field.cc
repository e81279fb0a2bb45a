/*
 * Moves field values between records and SQLite statements. Going out, bind_record and
 * stored_values_of trim and convert each field, handing on views into the record or the caller's
 * texts; coming back, put_stored_record overwrites each field to its full width.
 */
#include "store/stored_field.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/cp850.h"
#include "common/fixed_text.h"

namespace kav::store {

std::string stored_form(std::string_view field) {
  return cp850_to_utf8(trim_right(field));
}

// Plain ASCII, nearly every value, is the same in both forms and is copied as it is.
void put_stored_field(char* field, std::size_t width, std::string_view utf8) {
  if (!is_ascii(utf8)) {
    // Converted before it is cut, as the width counts code page 850 bytes: "é" is one there but
    // two in UTF-8.
    const std::string fitted = fit_text(utf8_to_cp850(utf8), width);
    std::copy(fitted.begin(), fitted.end(), field);
    return;
  }
  // With width 5, "AB" is followed by three blanks, while "ABCDEFG" keeps "ABCDE" and nothing is
  // filled.
  const std::size_t n = std::min(width, utf8.size());
  std::copy_n(utf8.data(), n, field);
  std::fill(field + n, field + width, ' ');
}

void put_stored_record(std::span<char> record, const RecordShape& shape, const Query& query,
                       int first) {
  for (std::size_t i = 0; i < shape.columns.size(); ++i) {
    put_stored_field(record.data() + shape.offsets[i], shape.columns[i].width,
                     query.text(first + static_cast<int>(i)));
  }
}

// A record of plain ASCII, nearly every one, is checked once rather than field by field.
void stored_values_of(const RecordShape& shape, std::span<const char> record,
                      std::span<std::string> converted, std::span<std::string_view> values) {
  const bool ascii = is_ascii(std::string_view(record.data(), record.size()));
  for (std::size_t i = 0; i < shape.columns.size(); ++i) {
    const std::string_view field = trim_right(shape.field(record, i));
    values[i] = ascii ? field : cp850_as_utf8(field, converted[i]);
  }
}

int bind_record(Query& query, const RecordShape& shape, std::span<const char> record,
                std::span<std::string> converted, const std::vector<bool>* chosen, int after) {
  int parameter = after;
  for (std::size_t i = 0; i < shape.columns.size(); ++i) {
    // A skipped column uses up no number, matching update_record's text: with columns 0 and 2 of
    // three chosen, they bind to ?1 and ?2, and the returned 2 puts the row id at ?3.
    if (chosen != nullptr && !(*chosen)[i]) continue;
    ++parameter;
    query.bind_text_in_place(parameter,
                             cp850_as_utf8(trim_right(shape.field(record, i)), converted[i]));
  }
  return parameter;
}

}  // namespace kav::store
