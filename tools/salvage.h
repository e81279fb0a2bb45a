// Copying what can still be read out of a damaged database into a fresh one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite_handle.h"
#include "tools/schema_copy.h"

namespace kav::tools {

// What the copy of one table kept and lost.
struct TableSalvage {
  std::string table;
  std::int64_t kept = 0;
  // Rows an undamaged index still lists that could not be read; -1 when no index could be
  // read to the end, so the loss cannot be counted.
  std::int64_t lost = 0;
  bool damaged = false;  // some read of the table failed
  // The reads of the damaged file the copy made (ranges, single rows, index scans): the work,
  // which stays within a few per page of the file and one per row whatever the damage.
  std::int64_t reads = 0;
};

struct Salvage {
  std::vector<TableSalvage> tables;
  std::vector<std::string> left_out;  // what of the schema was not made again, and why
};

// Told how the copy of each table goes, as it goes.
class SalvageProgress {
 public:
  virtual ~SalvageProgress() = default;
  // `done` of `total` parts of the table read, `kept` rows kept so far.
  virtual void advanced(std::string_view table, std::uint64_t done, std::uint64_t total,
                        std::int64_t kept) = 0;
  // The table is copied.
  virtual void finished() = 0;
};

// Makes the schema of `from` in the empty `to` (see schema_copy.h), copies every row of every
// table that can still be read, then makes the indexes. The interior pages of each table's
// b-tree divide it into parts (btree_parts.h), each read once. A table with row ids is read in
// the row-id ranges of its leaf pages; a range that a read cannot pass is read from both ends
// and what lies between is looked up row id by row id, halved around damage, within a fixed
// number of reads a range; the row ids its indexes list are looked up as well. A table without
// row ids is read between the keys that divide its pages, each part from both ends; when a
// read stops at damage, every key its indexes list is looked up. So the work is linear in the
// file's size whatever the damage. Failure when the schema itself cannot be read or made.
Salvage salvage_rows(store::Connection& from, store::Connection& to,
                     SalvageProgress* progress = nullptr);

}  // namespace kav::tools
