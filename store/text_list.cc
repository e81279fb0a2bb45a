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
  std::size_t end = 0;
};

// The plan that also takes a row id, so that lists of the same length join by place.
constexpr int kOnePlace = 1;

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

// Only a plan that binds the list: the table has no rows of its own. A row id given as well
// reads that one place.
int best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  int list = -1;
  int place = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (constraint.iColumn == 1) {
      if (!constraint.usable) return SQLITE_CONSTRAINT;
      list = i;
    } else if (constraint.iColumn == -1 && constraint.usable) {
      place = i;
    }
  }
  if (list < 0) return SQLITE_CONSTRAINT;
  info->aConstraintUsage[list].argvIndex = 1;
  info->aConstraintUsage[list].omit = 1;
  info->estimatedCost = 10;
  info->estimatedRows = 1000;
  if (place >= 0) {
    info->aConstraintUsage[place].argvIndex = 2;
    info->aConstraintUsage[place].omit = 1;
    info->idxNum = kOnePlace;
    info->estimatedCost = 1;
    info->estimatedRows = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  }
  return SQLITE_OK;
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

int filter(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<ListCursor*>(base);
  cursor->list = argc >= 1
                     ? static_cast<const TextList*>(sqlite3_value_pointer(argv[0], kPointerType))
                     : nullptr;
  cursor->at = 0;
  cursor->end = cursor->list == nullptr ? 0 : cursor->list->size();
  if (plan == kOnePlace && argc == 2) {
    // A place outside the list, or a row id that is no whole number, reads nothing.
    const sqlite3_int64 place = sqlite3_value_int64(argv[1]);
    const bool whole = sqlite3_value_numeric_type(argv[1]) == SQLITE_INTEGER;
    if (!whole || place < 0 || static_cast<std::size_t>(place) >= cursor->end) {
      cursor->end = 0;
    } else {
      cursor->at = static_cast<std::size_t>(place);
      cursor->end = cursor->at + 1;
    }
  }
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<ListCursor*>(base)->at;
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<ListCursor*>(base);
  return cursor->at >= cursor->end;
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
