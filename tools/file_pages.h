// The pages of a database file as they are on the disk, read one at a time through SQLite's own
// handle of it (another handle, once closed, would drop the locks the process holds on it). A
// page whose newer content is still in a write-ahead log reads as the file holds it.
#pragma once

#include <cstdint>
#include <string>

#include "store/sqlite_handle.h"
#include "tools/btree_parts.h"

namespace kav::tools {

class FilePages : public PageSource {
 public:
  // Failure "Device I/O error" when SQLite has no handle of the file open.
  explicit FilePages(store::Connection& db);

  std::uint32_t page_count() const override { return page_count_; }
  std::uint32_t usable_size() const override { return usable_size_; }
  std::string read(std::uint32_t page, std::uint32_t offset, std::uint32_t length) const override;

 private:
  sqlite3_file* file_ = nullptr;
  std::uint32_t page_size_ = 0;
  std::uint32_t usable_size_ = 0;
  std::uint32_t page_count_ = 0;
};

}  // namespace kav::tools
