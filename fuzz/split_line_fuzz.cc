// The field splitter on arbitrary lines, positions and delimiter sets.
//
// Input: one byte for the length of the delimiter set (0 to 15 characters, so sets longer than
// the ten-character work area occur), the set, eight bytes of a starting position, then the
// text. The text is also split line by line (at LF) with one field table carried over, as the
// generator does.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/fixed_text.h"
#include "fuzz/fuzz_check.h"
#include "kavgen/field_splitter.h"

namespace {

using kavfuzz::require;

bool filler(char c) {
  return c == ' ' || c == '\t' || c == '\0';
}

// One call of next_token checked against where its result must lie.
void check_token(std::ptrdiff_t position, std::string_view text, std::string_view delimiters) {
  const std::ptrdiff_t before = position;
  const std::string_view token = kav::kavgen::next_token(position, text, delimiters);
  const auto length = static_cast<std::ptrdiff_t>(text.size());
  if (text.empty()) {
    require(token.empty() && position == before, "empty text: no token, position kept");
    return;
  }
  const std::ptrdiff_t start = before < 1 ? 0 : before - 1;
  const std::string_view tested =
      delimiters.substr(0, std::min<std::size_t>(delimiters.size(), 10));
  if (start > length) {
    require(token.empty() && position == before - 1, "past the end: empty, one less");
    return;
  }
  if (token.empty()) {
    // Nothing at the position: only fillers to the end, or a delimiter right after them.
    std::ptrdiff_t i = start;
    while (i < length && filler(text[static_cast<std::size_t>(i)])) ++i;
    if (i == length) {
      require(position == length, "only fillers: position at the length");
    } else {
      require(i == start, "a token of fillers is not empty");
      require(tested.find(text[static_cast<std::size_t>(i)]) != std::string_view::npos,
              "empty token only at a delimiter");
      require(position == start + 2, "position one past the delimiter");
    }
    return;
  }
  require(token.data() == text.data() + start, "token starts at the position");
  const auto end = start + static_cast<std::ptrdiff_t>(token.size());
  require(end <= length, "token inside the text");
  std::size_t body = 0;
  while (body < token.size() && filler(token[body])) ++body;
  for (std::size_t i = body; i < token.size(); ++i)
    require(tested.find(token[i]) == std::string_view::npos, "no delimiter inside a token");
  if (end == length) {
    require(position == length + 1, "token to the end: position one past it");
  } else {
    require(tested.find(text[static_cast<std::size_t>(end)]) != std::string_view::npos,
            "token ended by a delimiter");
    require(position == end + 2, "position after the consumed delimiter");
  }
}

template <std::size_t N>
void check_column(const char (&column)[N], const kav::kavgen::FieldTable& fields,
                  std::size_t slot) {
  require(kav::text_of(column) == kav::fit_text(fields.slots[slot], N),
          "column is its slot, cut or filled");
}

// Splits the line with the table the earlier lines used and with a fresh one: the records are
// the same (nothing of an earlier line is carried over), and the fresh table's slots are the
// line's fields, empty ones between them included.
void check_split(std::string_view line, kav::kavgen::FieldTable& used) {
  kav::LocationRecord record;
  std::memset(&record, 'x', sizeof record);
  kav::kavgen::split_line(line, used, record);
  kav::kavgen::FieldTable fresh;
  kav::LocationRecord again;
  std::memset(&again, 'y', sizeof again);
  kav::kavgen::split_line(line, fresh, again);
  require(std::memcmp(&record, &again, sizeof record) == 0, "no earlier line carried over");

  std::size_t last = 0;  // one past the last slot with a value
  for (std::size_t slot = 0; slot < kav::kavgen::FieldTable::kSlots; ++slot)
    if (!fresh.slots[slot].empty()) last = slot + 1;
  std::string joined;
  for (std::size_t slot = 0; slot < last; ++slot) {
    require(fresh.slots[slot].find('|') == std::string::npos, "no | in a field");
    if (slot > 0) joined += '|';
    joined += fresh.slots[slot];
  }
  // The fields found are the line's start, cut at its bars.
  require(std::string_view(line).starts_with(joined), "fields rebuild the line's start");
  check_column(again.zip_code, fresh, 0);
  check_column(again.state, fresh, 1);
  check_column(again.area, fresh, 2);
  check_column(again.city, fresh, 3);
  check_column(again.county, fresh, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::size_t set_length = static_cast<unsigned char>(input[0]) % 16;
  input.remove_prefix(1);
  if (input.size() < set_length + sizeof(int64_t)) return 0;
  const std::string_view delimiters = input.substr(0, set_length);
  input.remove_prefix(set_length);
  int64_t raw_position;
  std::memcpy(&raw_position, input.data(), sizeof raw_position);
  input.remove_prefix(sizeof raw_position);
  // Small positions around the text matter most; keep some far ones, but no overflow when the
  // position is moved on.
  const std::ptrdiff_t position = raw_position % 4 == 0
                                      ? static_cast<std::ptrdiff_t>(raw_position / 4 / 1024)
                                      : static_cast<std::ptrdiff_t>(raw_position % 300) - 20;
  check_token(position, input, delimiters);

  // Walk the whole text token by token, as the splitter does with any set.
  std::ptrdiff_t walk = 1;
  for (int calls = 0; calls < 64; ++calls) {
    const std::ptrdiff_t at = walk;
    check_token(at, input, delimiters);
    if (kav::kavgen::next_token(walk, input, delimiters).empty()) break;
  }

  kav::kavgen::FieldTable fields;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    check_split(input.substr(start, end - start), fields);
    start = end + 1;
  }
  return 0;
}
