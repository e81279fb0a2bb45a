// Sort keys of the text order: a text whose plain byte order is the order compare_text gives,
// so that an index on the key of its columns lets SQLite sort and search it by comparing bytes.
// The key of several texts is their keys end to end: no key is the start of another, so the
// keys of rows of texts are in the order of the rows, column by column.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace kav::store {

// The SQL function giving a stored (UTF-8) text's key, in the key form of the indexes.
inline constexpr const char kSortKeyFunction[] = "kavkey";

// The key of a code page 850 text: the order of keys by their bytes (memcmp, then length) is
// compare_text's, and equal keys are equal texts in that order. Valid UTF-8 without a zero byte.
std::string sort_key_of_cp850(std::string_view text);
// The key of a stored text (UTF-8), as the SQL function gives it.
std::string sort_key_of_stored(std::string_view utf8);
// Appends the key of a stored text: kavkey(a, b) is the key of a, then that of b.
void append_sort_key_of_stored(std::string_view utf8, std::string& key);
// Turns the key of leading texts into the least key after every key that starts with it: the
// keys of the rows that begin with those texts are at or after the key and before this.
void make_prefix_end(std::string& key);

// Registers the SQL function kavkey(text, ...), deterministic and harmless in a schema; an
// SQLite result code.
int register_sort_key(sqlite3* db);

}  // namespace kav::store
