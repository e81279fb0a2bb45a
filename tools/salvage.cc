#include "tools/salvage.h"

#include <algorithm>
#include <limits>
#include <set>

#include "store/store_names.h"

namespace kav::tools {

namespace {

// Gaps between readable row ids up to this size are probed id by id; beyond it only the ids
// the indexes list are looked up.
constexpr std::int64_t kDenseProbeLimit = 1'000'000;

class Statement {
 public:
  Statement(ToolDatabase& db, const std::string& sql) {
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
      throw ToolError(db.last_error());
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }
  void restart() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

struct SchemaEntry {
  std::string type, name, table, sql;
};

std::vector<SchemaEntry> read_schema(ToolDatabase& db) {
  try {
    Statement statement(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_schema");
    std::vector<SchemaEntry> entries;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      auto text = [&](int column) {
        const auto* value = sqlite3_column_text(statement.get(), column);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
      };
      entries.push_back({text(0), text(1), text(2), text(3)});
    }
    if (rc != SQLITE_DONE) throw ToolError(db.last_error());
    return entries;
  } catch (const ToolError& error) {
    throw ToolError(std::string("the list of tables cannot be read (") + error.what() + ")");
  }
}

bool is_internal(const std::string& name) {
  return name.rfind("sqlite_", 0) == 0;
}

// The row ids one index lists, and whether it could be read to its end.
struct IndexedIds {
  std::set<std::int64_t> ids;
  bool complete = false;
};

IndexedIds indexed_ids(ToolDatabase& db, const std::string& table, const std::string& index) {
  IndexedIds result;
  try {
    Statement statement(db, "SELECT rowid FROM main." + kav::store::quote_name(table) +
                                " INDEXED BY " + kav::store::quote_name(index));
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
      result.ids.insert(sqlite3_column_int64(statement.get(), 0));
    result.complete = rc == SQLITE_DONE;
  } catch (const ToolError&) {
    result.complete = false;
  }
  return result;
}

// Copies the rows of one table, reading the damaged file in every way that still works.
class TableCopy {
 public:
  TableCopy(ToolDatabase& from, ToolDatabase& to, const std::string& table,
            const std::vector<std::string>& columns)
      : from_(from), table_(table), insert_(to, insert_sql(table, columns)) {
    result_.table = table;
    const std::string select =
        "SELECT rowid, " + column_list(columns) + " FROM main." + kav::store::quote_name(table);
    forward_sql_ = select + " WHERE rowid >= ?1 ORDER BY rowid";
    backward_sql_ = select + " WHERE rowid > ?1 ORDER BY rowid DESC";
    point_sql_ = select + " WHERE rowid = ?1";
  }

  TableSalvage run(const std::vector<std::string>& indexes) {
    std::set<std::int64_t> listed;  // row ids any index lists
    std::set<std::int64_t> known;   // row ids an index read to its end lists
    bool counted = false;
    for (const auto& index : indexes) {
      auto ids = indexed_ids(from_, table_, index);
      if (ids.complete) {
        known.insert(ids.ids.begin(), ids.ids.end());
        counted = true;
      }
      listed.insert(ids.ids.begin(), ids.ids.end());
    }

    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    if (!scan(forward_sql_, low, [&](std::int64_t id) { low = id; })) {
      result_.damaged = true;
      std::int64_t high = std::numeric_limits<std::int64_t>::max();
      bool met = scan(backward_sql_, low, [&](std::int64_t id) { high = id; });
      if (!met) probe_gap(low, high, listed);
    }
    if (!counted) {
      result_.lost = result_.damaged ? -1 : 0;
    } else {
      result_.lost = static_cast<std::int64_t>(std::count_if(
          known.begin(), known.end(), [&](std::int64_t id) { return !copied_.contains(id); }));
    }
    result_.kept = static_cast<std::int64_t>(copied_.size());
    return result_;
  }

 private:
  static std::string column_list(const std::vector<std::string>& columns) {
    std::string list;
    for (const auto& column : columns)
      list += (list.empty() ? "" : ", ") + kav::store::quote_name(column);
    return list;
  }
  static std::string insert_sql(const std::string& table, const std::vector<std::string>& columns) {
    std::string values = "?1";
    for (std::size_t i = 0; i < columns.size(); ++i) values += ", ?" + std::to_string(i + 2);
    return "INSERT INTO main." + kav::store::quote_name(table) + " (rowid, " +
           column_list(columns) + ") VALUES (" + values + ")";
  }

  // Copies the row the statement stands on, once.
  void copy_row(sqlite3_stmt* row) {
    const std::int64_t id = sqlite3_column_int64(row, 0);
    if (copied_.contains(id)) return;
    insert_.restart();
    for (int i = 0; i < sqlite3_column_count(row); ++i)
      sqlite3_bind_value(insert_.get(), i + 1, sqlite3_column_value(row, i));
    if (sqlite3_step(insert_.get()) == SQLITE_DONE) copied_.insert(id);
  }

  // Walks the statement from the bound row id; true when it reached its end undamaged.
  template <typename Seen>
  bool scan(const std::string& sql, std::int64_t from, Seen seen) {
    try {
      Statement statement(from_, sql);
      sqlite3_bind_int64(statement.get(), 1, from);
      int rc;
      while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        copy_row(statement.get());
        seen(sqlite3_column_int64(statement.get(), 0));
      }
      return rc == SQLITE_DONE;
    } catch (const ToolError&) {
      return false;
    }
  }

  // Looks up, one by one, the row ids between the last row read from below and the last read
  // from above: every id when the gap is small, otherwise those an index lists.
  void probe_gap(std::int64_t low, std::int64_t high, const std::set<std::int64_t>& listed) {
    std::set<std::int64_t> candidates(listed.upper_bound(low), listed.lower_bound(high));
    const std::int64_t top = high == std::numeric_limits<std::int64_t>::max()
                                 ? (candidates.empty() ? low : *candidates.rbegin())
                                 : high - 1;
    if (low != std::numeric_limits<std::int64_t>::min() && top - low <= kDenseProbeLimit) {
      for (std::int64_t id = low + 1; id <= top; ++id) candidates.insert(id);
    }
    try {
      Statement point(from_, point_sql_);
      for (std::int64_t id : candidates) {
        point.restart();
        sqlite3_bind_int64(point.get(), 1, id);
        if (sqlite3_step(point.get()) == SQLITE_ROW) copy_row(point.get());
      }
    } catch (const ToolError&) {
      // The table cannot even be prepared for lookups: nothing more can be read.
    }
  }

  ToolDatabase& from_;
  std::string table_;
  Statement insert_;
  std::string forward_sql_, backward_sql_, point_sql_;
  std::set<std::int64_t> copied_;
  TableSalvage result_;
};

std::string literal(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result + "'";
}

std::vector<std::string> column_names(ToolDatabase& db, const std::string& table) {
  return db.texts("SELECT name FROM pragma_table_info(" + literal(table) + ", 'main')");
}

}  // namespace

std::vector<TableSalvage> salvage_rows(ToolDatabase& from, ToolDatabase& to) {
  const auto schema = read_schema(from);
  for (const char* setting : {"user_version", "application_id"}) {
    const auto value = from.texts(std::string("PRAGMA main.") + setting);
    if (!value.empty()) to.exec(std::string("PRAGMA main.") + setting + " = " + value.front());
  }
  for (const auto& entry : schema)
    if (entry.type == "table" && !is_internal(entry.name)) to.exec(entry.sql);

  std::vector<TableSalvage> results;
  to.exec("BEGIN");
  for (const auto& entry : schema) {
    if (entry.type != "table" || (is_internal(entry.name) && entry.name != "sqlite_sequence"))
      continue;
    std::vector<std::string> indexes;
    for (const auto& other : schema)
      if (other.type == "index" && other.table == entry.name) indexes.push_back(other.name);
    const auto columns = column_names(to, entry.name);
    if (columns.empty()) continue;
    TableCopy copy(from, to, entry.name, columns);
    results.push_back(copy.run(indexes));
  }
  to.exec("COMMIT");
  for (const auto& entry : schema)
    if (entry.type != "table" && !entry.sql.empty()) to.exec(entry.sql);
  return results;
}

}  // namespace kav::tools
