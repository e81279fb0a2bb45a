// How the interior pages of a table's b-tree in the file divide its rows, so that a salvage
// reads each part once: the row-id ranges of the leaves of a table with row ids, and the keys
// that divide the pages of a table without row ids. Each page is read at most once, so a walk
// is linear in the file's size; a page that is no sound interior page (damage, a page met
// twice, a tree deeper than SQLite allows) ends the walk below it. What SQLite reads decides
// what is kept: the parts only tell the salvage where to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/sqlite_handle.h"

namespace kav::tools {

// The pages a walk reads: a database file's (file_pages.h), or a test's own.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual std::uint32_t page_count() const = 0;
  // The bytes of each page that hold content (the page less the reserved bytes at its end).
  virtual std::uint32_t usable_size() const = 0;
  // `length` bytes of the page (numbered from 1) from `offset` on, within its usable bytes;
  // empty when the page is not there or cannot be read.
  virtual std::string read(std::uint32_t page, std::uint32_t offset,
                           std::uint32_t length) const = 0;
};

struct RowIdRange {
  std::int64_t low;
  std::int64_t high;
};

// Ranges in order that together cover every row id exactly once: one for each leaf the walk
// from the root reaches, and one for everything below a page it cannot go through.
std::vector<RowIdRange> leaf_ranges(const PageSource& pages, std::uint32_t root);

// One value of a key as the file stores it.
struct KeyValue {
  enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // of a text (UTF-8) or a blob
};
using KeyRecord = std::vector<KeyValue>;

// The first `columns` values of each entry of the interior pages of a table without row ids,
// in the tree's order: every row of the table lies between two of them or is one of them. An
// entry whose values are not all on its page is left out, which only joins two parts.
std::vector<KeyRecord> key_dividers(const PageSource& pages, std::uint32_t root,
                                    std::size_t columns);

// Binds the record's values to the statement's parameters from `first` on.
void bind_key(sqlite3_stmt* statement, int first, const KeyRecord& key);

}  // namespace kav::tools
