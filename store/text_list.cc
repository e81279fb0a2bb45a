#include "store/text_list.h"

#include <sqlite3.h>

#include <new>

namespace kav::store {

namespace {

// The pointer type bound: a pointer bound under another name reads as none.
constexpr const char kPointerType[] = "kav::store::TextList";

struct ListCursor {
  sqlite3_vtab_cursor base;
  const TextList* list = nullptr;
  std::size_t at = 0;
};

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
  // `value` without a type: a text column's affinity would keep a comparison with an index on
  // an expression (a sort key) from searching that index.
  const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value, list HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (*table == nullptr) return SQLITE_NOMEM;
  **table = sqlite3_vtab{};
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

// Only a plan that binds the list: the table has no rows of its own.
int best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    if (constraint.iColumn != 1 || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!constraint.usable) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[i].argvIndex = 1;
    info->aConstraintUsage[i].omit = 1;
    info->estimatedCost = 10;
    info->estimatedRows = 1000;
    return SQLITE_OK;
  }
  return SQLITE_CONSTRAINT;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
  auto* made = new (std::nothrow) ListCursor();
  if (made == nullptr) return SQLITE_NOMEM;
  *cursor = &made->base;
  return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<ListCursor*>(cursor);
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<ListCursor*>(base);
  cursor->list = argc == 1
                     ? static_cast<const TextList*>(sqlite3_value_pointer(argv[0], kPointerType))
                     : nullptr;
  cursor->at = 0;
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<ListCursor*>(base)->at;
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<ListCursor*>(base);
  return cursor->list == nullptr || cursor->at >= cursor->list->size();
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int number) {
  const auto* cursor = reinterpret_cast<ListCursor*>(base);
  if (number != 0) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  const std::string& text = (*cursor->list)[cursor->at];
  // The list outlives the statement's run, so the text is read where it stands.
  sqlite3_result_text64(context, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id) {
  *id = static_cast<sqlite3_int64>(reinterpret_cast<ListCursor*>(base)->at);
  return SQLITE_OK;
}

// Eponymous only: without xCreate no CREATE VIRTUAL TABLE makes one.
sqlite3_module text_list_module() {
  sqlite3_module module{};
  module.xConnect = connect;
  module.xBestIndex = best_index;
  module.xDisconnect = disconnect;
  module.xDestroy = disconnect;
  module.xOpen = open;
  module.xClose = close;
  module.xFilter = filter;
  module.xNext = next;
  module.xEof = eof;
  module.xColumn = column;
  module.xRowid = rowid;
  return module;
}

}  // namespace

int register_text_list(sqlite3* db) {
  static const sqlite3_module module = text_list_module();
  return sqlite3_create_module_v2(db, kTextListTable, &module, nullptr, nullptr);
}

const char* text_list_pointer_type() {
  return kPointerType;
}

}  // namespace kav::store
