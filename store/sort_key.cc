#include "store/sort_key.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "common/cp850.h"
#include "common/text_order.h"

namespace kav::store {

namespace {

// Every character becomes the code point one above its capital, so no key holds a zero byte.
// A blank becomes the blank's code point and a mark telling whether the next character that is
// not a blank comes before or after the blank; the end of the text is a blank marked between
// the two. A text is then ordered as if blank-filled without end, as compare_text has it.
constexpr char32_t kBlank = U' ' + 1;
constexpr char32_t kBeforeBlank = 1;
constexpr char32_t kEnd = 2;
constexpr char32_t kAfterBlank = 3;

void append_code_point(std::string& key, char32_t code_point) {
  if (code_point < 0x80)
    key += static_cast<char>(code_point);
  else
    append_utf8(key, code_point);
}

// Appends the key of a code page 850 text to `key`.
void append_sort_key(std::string_view text, std::string& key) {
  const auto& upper = cp850_upper_table();
  std::size_t length = std::min(text.size(), kSignificantLength);
  while (length > 0 && upper[static_cast<unsigned char>(text[length - 1])] == ' ') --length;
  // The mark of the blanks before `next`, the first position that is not a blank.
  char32_t mark = kAfterBlank;
  std::size_t next = 0;
  for (std::size_t at = 0; at < length; ++at) {
    const unsigned char c = upper[static_cast<unsigned char>(text[at])];
    if (c != ' ') {
      append_code_point(key, char32_t{c} + 1);
      continue;
    }
    if (next <= at) {
      next = at;
      while (upper[static_cast<unsigned char>(text[next])] == ' ') ++next;
      mark = upper[static_cast<unsigned char>(text[next])] < ' ' ? kBeforeBlank : kAfterBlank;
    }
    key += static_cast<char>(kBlank);
    key += static_cast<char>(mark);
  }
  key += static_cast<char>(kBlank);
  key += static_cast<char>(kEnd);
}

}  // namespace

// Plain ASCII, nearly every stored text, is the same in both character sets.
void append_sort_key_of_stored(std::string_view utf8, std::string& key) {
  if (is_ascii(utf8))
    append_sort_key(utf8, key);
  else
    append_sort_key(utf8_to_cp850(utf8), key);
}

// A key ends in the end mark, which no other key has at that place: with the mark raised to
// the greatest, the key comes after every longer key that starts with it.
void make_prefix_end(std::string& key) {
  key.back() = static_cast<char>(kAfterBlank);
}

namespace {

// Any value is taken as its text; a row with a missing value has no key (NULL), and sorts
// first as it does under the collation.
void sort_key_function(sqlite3_context* context, int count, sqlite3_value** values) {
  // Kept from call to call: an index build calls this for every record.
  thread_local std::string key;
  key.clear();
  for (int i = 0; i < count; ++i) {
    if (sqlite3_value_type(values[i]) == SQLITE_NULL) return;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[i]));
    if (text == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
    append_sort_key_of_stored(
        std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values[i]))), key);
  }
  if (count == 0) return;
  sqlite3_result_text(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string sort_key_of_cp850(std::string_view text) {
  std::string key;
  append_sort_key(text, key);
  return key;
}

std::string sort_key_of_stored(std::string_view utf8) {
  std::string key;
  append_sort_key_of_stored(utf8, key);
  return key;
}

int register_sort_key(sqlite3* db) {
  return sqlite3_create_function_v2(db, kSortKeyFunction, -1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    sort_key_function, nullptr, nullptr, nullptr);
}

}  // namespace kav::store
