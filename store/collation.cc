#include "store/collation.h"

#include <sqlite3.h>

#include <string_view>

#include "common/text_order.h"
#include "store/sort_key.h"

namespace kav::store {

namespace {

// The stored texts are UTF-8; the order is defined on code page 850.
int compare_stored_texts(void*, int size_a, const void* data_a, int size_b, const void* data_b) {
  return kav::compare_utf8_text(
      std::string_view(static_cast<const char*>(data_a), static_cast<std::size_t>(size_a)),
      std::string_view(static_cast<const char*>(data_b), static_cast<std::size_t>(size_b)));
}

}  // namespace

int register_text_order(sqlite3* db) {
  const int result = sqlite3_create_collation_v2(db, kKavCollation, SQLITE_UTF8, nullptr,
                                                 compare_stored_texts, nullptr);
  return result != SQLITE_OK ? result : register_sort_key(db);
}

}  // namespace kav::store
