#include "rates/csv_fields.h"

#include <csv.h>

namespace kav::rates {

namespace {

// Whether a reader reads the field back as it is without quotes. A loop over the bytes: the
// fields are short, and a search for any of several bytes costs more per byte.
bool reads_back_plain(std::string_view field) {
  for (const char c : field)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return false;
  return field.empty() || (field.front() != ' ' && field.front() != '\t' && field.back() != ' ' &&
                           field.back() != '\t');
}

}  // namespace

void append_csv_field(std::string& line, std::string_view field, Quoting quoting) {
  if (quoting == Quoting::WhenNeeded && reads_back_plain(field)) {
    line += field;
    return;
  }
  const std::size_t start = line.size();
  // Quotes at both ends and each double quote doubled: at most twice the field and two.
  line.resize(start + 2 * field.size() + 2);
  const std::size_t size =
      csv_write(line.data() + start, line.size() - start, field.data(), field.size());
  line.resize(start + size);
}

}  // namespace kav::rates
