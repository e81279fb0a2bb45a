#include "common/fixed_text.h"

#include "common/byte_words.h"

namespace kav {

std::string fit_text(std::string_view value, std::size_t width) {
  std::string out(value.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Blank-filled fields end in long runs of blanks: they are passed over eight at a time.
std::string_view trim_right(std::string_view value) {
  std::size_t length = value.size();
  while (length >= kWordBytes && load_word(value.data() + length - kWordBytes) == every_byte(' '))
    length -= kWordBytes;
  while (length > 0 && value[length - 1] == ' ') --length;
  return length == 0 ? std::string_view() : value.substr(0, length);
}

std::string_view trim_blanks(std::string_view value) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

}  // namespace kav
