#include "store/row_list.h"

#include <sqlite3.h>

#include <limits>
#include <string>

#include "store/bound_table.h"

namespace kav::store {

namespace {

// The pointer type bound: a pointer bound under another name reads as none.
constexpr const char kPointerType[] = "kav::store::RowList";

struct RowCursor {
  sqlite3_vtab_cursor base;
  const RowList* rows = nullptr;
  std::size_t at = 0;  // the first value of the current row
};

// "CREATE TABLE x(c0, c1, ..., rows HIDDEN)": columns without a type, so that each value is
// given to the insert as the text it is and the target's own affinity decides.
std::string declaration() {
  std::string text = "CREATE TABLE x(";
  for (std::size_t i = 0; i < kRowListColumns; ++i) text += "c" + std::to_string(i) + ", ";
  return text + "rows HIDDEN)";
}

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
  return declare_bound_table(db, declaration().c_str(), table);
}

// Only a plan that binds the rows: the table has none of its own.
int best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    if (constraint.iColumn != static_cast<int>(kRowListColumns) ||
        constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
      continue;
    if (!constraint.usable) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[i].argvIndex = 1;
    info->aConstraintUsage[i].omit = 1;
    info->estimatedCost = 10;
    info->estimatedRows = 1000;
    return SQLITE_OK;
  }
  return SQLITE_CONSTRAINT;
}

// Rows of no columns, or of more than the table has, are no rows.
int filter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<RowCursor*>(base);
  const auto* rows = argc == 1
                         ? static_cast<const RowList*>(sqlite3_value_pointer(argv[0], kPointerType))
                         : nullptr;
  cursor->rows =
      rows != nullptr && rows->columns > 0 && rows->columns <= kRowListColumns ? rows : nullptr;
  cursor->at = 0;
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
  auto* cursor = reinterpret_cast<RowCursor*>(base);
  cursor->at += cursor->rows->columns;
  return SQLITE_OK;
}

// A last row cut short is not read.
int eof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<RowCursor*>(base);
  return cursor->rows == nullptr ||
         cursor->at + cursor->rows->columns > cursor->rows->values.size();
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int number) {
  const auto* cursor = reinterpret_cast<RowCursor*>(base);
  const auto place = static_cast<std::size_t>(number);
  if (place >= cursor->rows->columns) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  const std::string_view value = cursor->rows->values[cursor->at + place];
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    sqlite3_result_error_toobig(context);
    return SQLITE_OK;
  }
  // The rows outlive the statement's run, so each value is read where it stands.
  sqlite3_result_text(context, value.data() != nullptr ? value.data() : "",
                      static_cast<int>(value.size()), SQLITE_STATIC);
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id) {
  const auto* cursor = reinterpret_cast<RowCursor*>(base);
  *id = static_cast<sqlite3_int64>(cursor->at / cursor->rows->columns);
  return SQLITE_OK;
}

}  // namespace

int register_row_list(sqlite3* db) {
  static const sqlite3_module module =
      bound_table_module<RowCursor>({connect, best_index, filter, next, eof, column, rowid});
  return sqlite3_create_module_v2(db, kRowListTable, &module, nullptr, nullptr);
}

const char* row_list_pointer_type() {
  return kPointerType;
}

}  // namespace kav::store
