#include "common/collation.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "common/cp850.h"
#include "common/text_order.h"

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The stored texts are UTF-8; the order is defined on code page 850. Plain ASCII is the same
// in both, which spares the conversion for nearly every key.
int compare_stored_texts(void*, int size_a, const void* data_a, int size_b, const void* data_b) {
  const std::string_view a(static_cast<const char*>(data_a), static_cast<std::size_t>(size_a));
  const std::string_view b(static_cast<const char*>(data_b), static_cast<std::size_t>(size_b));
  if (is_ascii(a) && is_ascii(b)) return kav::compare_text(a, b);
  return kav::compare_text(kav::utf8_to_cp850(a), kav::utf8_to_cp850(b));
}

}  // namespace

int register_kav_collation(sqlite3* db) {
  return sqlite3_create_collation_v2(db, kKavCollation, SQLITE_UTF8, nullptr, compare_stored_texts,
                                     nullptr);
}
