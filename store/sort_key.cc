#include "store/sort_key.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "common/cp850.h"
#include "common/text_order.h"

namespace kav::store {

namespace {

// Every character becomes the code point one above its capital, so no key holds a zero byte.
// A blank becomes the blank's code point and a mark telling whether the next character that is
// not a blank comes before or after the blank; the end of the text is a blank marked between
// the two. A text is then ordered as if blank-filled without end, as compare_text has it.
constexpr char kBlank = ' ' + 1;
constexpr char kBeforeBlank = 1;
constexpr char kEnd = 2;
constexpr char kAfterBlank = 3;

// The key byte of each ASCII character whose key is that one byte (not a blank); zero for the
// others, which take the longer way.
const std::array<char, 256>& plain_key_bytes() {
  static const std::array<char, 256> table = [] {
    const auto& upper = cp850_upper_table();
    std::array<char, 256> bytes{};
    for (unsigned c = 0; c < 0x80; ++c) {
      if (upper[c] != ' ' && upper[c] + 1u < 0x80) bytes[c] = static_cast<char>(upper[c] + 1);
    }
    return bytes;
  }();
  return table;
}

// The two tables a key is made by, looked up once for all the texts of a key.
struct KeyTables {
  const std::array<unsigned char, 256>& upper = cp850_upper_table();
  const std::array<char, 256>& plain = plain_key_bytes();
};

// Appends the key of a code page 850 text to `key`. With `ascii_only` it stops at the first
// byte that is not ASCII and returns false with `key` as it was.
template <bool ascii_only>
bool append_sort_key(std::string_view text, std::string& key, const KeyTables& tables = {}) {
  const auto& upper = tables.upper;
  const auto& plain = tables.plain;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t length = std::min(text.size(), kSignificantLength);
  while (length > 0 && upper[at(length - 1)] == ' ') --length;
  // A character takes at most two bytes of the key (a code point up to 256, or a blank and its
  // mark), and the end two more: the key is made on the stack and appended at once.
  std::array<char, 2 * kSignificantLength + 2> buffer;
  char* out = buffer.data();
  for (std::size_t i = 0; i < length;) {
    if (const char byte = plain[at(i)]; byte != 0) {
      *out++ = byte;
      ++i;
      continue;
    }
    if (ascii_only && at(i) >= 0x80) return false;
    const unsigned char c = upper[at(i)];
    if (c != ' ') {
      const unsigned code = c + 1u;
      if (code < 0x80) {
        *out++ = static_cast<char>(code);
      } else {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
      }
      ++i;
      continue;
    }
    // A run of blanks, all marked by the first character after it, which is within `length`.
    std::size_t next = i;
    while (upper[at(next)] == ' ') ++next;
    const char mark = upper[at(next)] < ' ' ? kBeforeBlank : kAfterBlank;
    for (; i < next; ++i) {
      *out++ = kBlank;
      *out++ = mark;
    }
  }
  *out++ = kBlank;
  *out++ = kEnd;
  key.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
  return true;
}

// Plain ASCII, nearly every stored text, is the same in both character sets.
void append_key_of_stored(std::string_view utf8, std::string& key, const KeyTables& tables) {
  if (!append_sort_key<true>(utf8, key, tables))
    append_sort_key<false>(utf8_to_cp850(utf8), key, tables);
}

}  // namespace

void append_sort_key_of_stored(std::string_view utf8, std::string& key) {
  append_key_of_stored(utf8, key, KeyTables{});
}

// A key ends in the end mark, which no other key has at that place: with the mark raised to
// the greatest, the key comes after every longer key that starts with it.
void make_prefix_end(std::string& key) {
  key.back() = kAfterBlank;
}

namespace {

// Any value is taken as its text; a row with a missing value has no key (NULL), and sorts
// first as it does under the collation.
void sort_key_function(sqlite3_context* context, int count, sqlite3_value** values) {
  // Kept from call to call: an index build calls this for every record.
  thread_local std::string key;
  key.clear();
  const KeyTables tables;
  for (int i = 0; i < count; ++i) {
    if (sqlite3_value_type(values[i]) == SQLITE_NULL) return;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[i]));
    if (text == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
    append_key_of_stored(
        std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values[i]))), key,
        tables);
  }
  if (count == 0) return;
  sqlite3_result_text(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string sort_key_of_cp850(std::string_view text) {
  std::string key;
  append_sort_key<false>(text, key);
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
