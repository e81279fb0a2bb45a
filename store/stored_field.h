// Fields as the store keeps them: a record's fixed-width code page 850 fields stored as UTF-8
// without trailing blanks, and read back cut or blank-filled to their width.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite_handle.h"
#include "store/store_queries.h"

namespace kav::store {

// Where a table's fields stand in its records: laid end to end in the order of the columns.
struct RecordShape {
  std::vector<ColumnDef> columns;
  std::vector<std::size_t> offsets;  // of each column in the record
  std::size_t size = 0;

  std::string_view field(std::span<const char> record, std::size_t column) const {
    return std::string_view(record.data() + offsets[column], columns[column].width);
  }
};

// A code page 850 field as stored: without trailing blanks, in UTF-8.
std::string stored_form(std::string_view field);

// A stored value put into its field: in code page 850, cut or blank-filled.
void put_stored_field(char* field, std::size_t width, std::string_view utf8);

// The record from the query's columns, its first field at column `first`.
void put_stored_record(std::span<char> record, const RecordShape& shape, const Query& query,
                       int first);

// The record's fields as stored, one a column: ASCII fields where they stand in the record,
// the others converted into `converted` (one text a column). Both must outlive the values.
void stored_values_of(const RecordShape& shape, std::span<const char> record,
                      std::span<std::string> converted, std::span<std::string_view> values);

// Binds the fields as stored, from ?(after + 1) on, each field or those of the chosen columns.
// ASCII fields are bound where they stand in the record, which outlives the query; the others
// are converted into `converted` (one text a column), which must outlive it too. Returns the
// number of the last parameter bound.
int bind_record(Query& query, const RecordShape& shape, std::span<const char> record,
                std::span<std::string> converted, const std::vector<bool>* chosen = nullptr,
                int after = 0);

}  // namespace kav::store
