#include "store/text_list.h"

#include <sqlite3.h>

#include "store/bound_table.h"

namespace kav::store {

namespace {

// The pointer type bound: a pointer bound under another name reads as none.
constexpr const char kPointerType[] = "kav::store::TextList";

// The texts of a row, side by side: the first list's, and the others' at the same place.
constexpr int kLists = 3;

struct ListCursor {
  sqlite3_vtab_cursor base;
  const TextList* lists[kLists] = {};
  std::size_t at = 0;
};

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
  // `value` without a type: a text column's affinity would keep a comparison with an index on
  // an expression (a sort key) from searching that index.
  return declare_bound_table(
      db, "CREATE TABLE x(value, value2, value3, list HIDDEN, list2 HIDDEN, list3 HIDDEN)", table);
}

// Only a plan that binds the first list: the table has no rows of its own. The lists bound
// are passed in their order, and the plan's number says which of the others are.
int best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  int bound[kLists] = {-1, -1, -1};
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    const int list = constraint.iColumn - kLists;
    if (list < 0 || list >= kLists || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!constraint.usable) return SQLITE_CONSTRAINT;
    bound[list] = i;
  }
  if (bound[0] < 0) return SQLITE_CONSTRAINT;
  int argument = 0;
  for (int list = 0; list < kLists; ++list) {
    if (bound[list] < 0) continue;
    info->aConstraintUsage[bound[list]].argvIndex = ++argument;
    info->aConstraintUsage[bound[list]].omit = 1;
    info->idxNum |= 1 << list;
  }
  info->estimatedCost = 10;
  info->estimatedRows = 1000;
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<ListCursor*>(base);
  int argument = 0;
  for (int list = 0; list < kLists; ++list) {
    cursor->lists[list] =
        (plan & (1 << list)) != 0 && argument < argc
            ? static_cast<const TextList*>(sqlite3_value_pointer(argv[argument++], kPointerType))
            : nullptr;
  }
  cursor->at = 0;
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<ListCursor*>(base)->at;
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<ListCursor*>(base);
  return cursor->lists[0] == nullptr || cursor->at >= cursor->lists[0]->size();
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int number) {
  const auto* cursor = reinterpret_cast<ListCursor*>(base);
  // A list shorter than the first, or none, reads as NULL there; so do the hidden columns.
  const TextList* list = number < kLists ? cursor->lists[number] : nullptr;
  if (list == nullptr || cursor->at >= list->size()) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  const std::string& text = (*list)[cursor->at];
  // The list outlives the statement's run, so the text is read where it stands.
  sqlite3_result_text64(context, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id) {
  *id = static_cast<sqlite3_int64>(reinterpret_cast<ListCursor*>(base)->at);
  return SQLITE_OK;
}

}  // namespace

int register_text_list(sqlite3* db) {
  static const sqlite3_module module =
      bound_table_module<ListCursor>({connect, best_index, filter, next, eof, column, rowid});
  return sqlite3_create_module_v2(db, kTextListTable, &module, nullptr, nullptr);
}

const char* text_list_pointer_type() {
  return kPointerType;
}

}  // namespace kav::store
