// A table opened under a number, and the database file it lies in: what the store's
// operations share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/cursor.h"
#include "store/layer.h"
#include "store/sqlite_handle.h"
#include "store/store_queries.h"
#include "store/table_store.h"

namespace kav::store {

// One database file and its connection, shared by every table opened in it.
struct File {
  std::unique_ptr<Connection> connection;
  FileMode mode;
  // A unit of work began on this file.
  bool in_unit = false;
  // Advances at every write to the file and at every start and end of a unit of work. A
  // record read with its position is still the stored one while the serial stays and the unit
  // is open: the unit holds every file's write lock, so no other program can have changed it.
  std::uint64_t serial = 0;
};

struct Table {
  File* file;
  std::string name;  // as stored in the file
  std::vector<ColumnDef> columns;
  std::vector<std::size_t> offsets;  // of each column in the record
  std::size_t record_size;
  StatementSlot select_record;
  StatementSlot insert_record;
  // The updates by the columns they write.
  std::map<std::vector<bool>, StatementSlot> updates;
  std::optional<CurrentIndex> index;
  std::optional<Position> position;
  // The next position while a key query reads it; kept to reuse its storage.
  Position spare;
  // Fields that are not plain ASCII, in UTF-8 while a write binds them.
  std::vector<std::string> converted;
  // Within a unit of work, the search that moving on steps through: first the rest of the
  // position's key, then every larger key. Dropped at any write to the file and at the end of
  // the unit, so that outside a unit no statement stays open between calls.
  std::unique_ptr<Query> walk;
  bool walk_after_key = false;

  Connection& connection() const { return *file->connection; }

  std::string_view field(std::span<const char> record, std::size_t column) const {
    return std::string_view(record.data() + offsets[column], columns[column].width);
  }
};

}  // namespace kav::store
