// The row-id ranges of a table's leaf pages, as the interior pages of its b-tree in the file
// divide them, so that a salvage reads each range once.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/file_pages.h"

namespace kav::tools {

struct RowIdRange {
  std::int64_t low;
  std::int64_t high;
};

// Ranges in order that together cover every row id exactly once: one for each leaf the walk
// from the root reaches, and one for everything below a page that is no sound interior page
// of a table (damage, a page met twice, a tree deeper than SQLite allows). Each page is read at
// most once, so the walk is linear in the file's size. What SQLite reads decides what is kept:
// ranges only tell the salvage where to read.
std::vector<RowIdRange> leaf_ranges(const FilePages& pages, std::uint32_t root);

}  // namespace kav::tools
