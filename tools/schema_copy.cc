#include "tools/schema_copy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "common/ascii.h"
#include "common/digits.h"
#include "common/failure.h"
#include "common/records.h"
#include "store/schema.h"
#include "store/store_names.h"
#include "store/store_queries.h"

namespace kav::tools {

namespace {

using store::Connection;
using store::Query;
using store::quote_name;
using store::same_name;

struct Column {
  std::string name;
  std::string type;
  bool not_null = false;
  std::string default_value;  // as SQLite reports it; empty for none
  bool has_default = false;
  int key_position = 0;  // in the primary key, from 1; 0 when not in it
  std::string collation;
  bool autoincrement = false;
  int hidden = 0;
};

struct SchemaEntry {
  std::string type, name, table;
};

// Reads what the test accepts at the position; false, the position kept, when it does not.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool at_end() const { return at_ == text_.size(); }
  void spaces() {
    while (!at_end() && text_[at_] == ' ') ++at_;
  }
  bool take(char c) {
    if (at_end() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // One or more characters the test accepts.
  template <typename Test>
  bool run(Test test) {
    const std::size_t start = at_;
    while (!at_end() && test(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ > start;
  }
  bool word() {
    if (at_end() || !(std::isalpha(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
      return false;
    return run([](unsigned char c) { return std::isalnum(c) || c == '_'; });
  }
  bool digits() {
    return run([](unsigned char c) { return is_digit(static_cast<char>(c)); });
  }
  bool signed_number() {
    if (!take('+')) take('-');
    return digits();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A declared type such as "CHAR(10)", "INTEGER", "DECIMAL(10, 2)" or none.
bool is_plain_type(const std::string& type) {
  Scanner scan(type);
  if (scan.at_end()) return true;
  if (!scan.word()) return false;
  for (scan.spaces(); scan.word(); scan.spaces()) {
  }
  if (scan.take('(')) {
    scan.spaces();
    if (!scan.signed_number()) return false;
    scan.spaces();
    if (scan.take(',')) {
      scan.spaces();
      if (!scan.signed_number()) return false;
      scan.spaces();
    }
    if (!scan.take(')')) return false;
  }
  return scan.at_end();
}

// A default that is a plain value: a number, a text or blob literal, NULL, TRUE, FALSE or one
// of the current time's keywords.
bool is_plain_value(const std::string& value) {
  if (value.empty()) return false;
  const std::string upper = ascii_upper(value);
  for (const char* keyword :
       {"NULL", "TRUE", "FALSE", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"}) {
    if (upper == keyword) return true;
  }
  if (upper.starts_with("X'")) {
    const std::string_view hex = std::string_view(upper).substr(2);
    return hex.size() % 2 == 1 && hex.back() == '\'' &&
           std::all_of(hex.begin(), hex.end() - 1,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  }
  if (value.front() == '\'') {
    // Quotes inside stand doubled; the first single one ends the text.
    for (std::size_t i = 1; i < value.size(); ++i) {
      if (value[i] != '\'') continue;
      if (i + 1 < value.size() && value[i + 1] == '\'') {
        ++i;
        continue;
      }
      return i + 1 == value.size();
    }
    return false;
  }
  Scanner scan(upper);
  if (!scan.take('+')) scan.take('-');
  const bool whole = scan.digits();
  const bool fraction = scan.take('.') && scan.digits();
  if (!whole && !fraction) return false;
  if (scan.take('E')) {
    if (!scan.take('+')) scan.take('-');
    if (!scan.digits()) return false;
  }
  return scan.at_end();
}

std::vector<SchemaEntry> read_entries(Connection& from) {
  try {
    Query query(from, "SELECT type, name, tbl_name FROM main.sqlite_schema");
    std::vector<SchemaEntry> entries;
    while (query.next_row())
      entries.push_back(
          {std::string(query.text(0)), std::string(query.text(1)), std::string(query.text(2))});
    return entries;
  } catch (const Failure& failure) {
    throw Failure("the list of tables cannot be read (" + failure.message() + ")");
  }
}

std::vector<Column> read_columns(Connection& from, const std::string& table) {
  std::vector<Column> columns;
  Query query(from,
              "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM "
              "pragma_table_xinfo(?1, 'main') ORDER BY cid");
  query.bind_text(1, table);
  while (query.next_row()) {
    Column column{.name = std::string(query.text(0)),
                  .type = std::string(query.text(1)),
                  .not_null = query.integer(2) != 0,
                  .default_value = std::string(query.text(3)),
                  .has_default = !query.is_null(3),
                  .key_position = static_cast<int>(query.integer(4)),
                  .collation = {},
                  .autoincrement = false,
                  .hidden = static_cast<int>(query.integer(5))};
    const char* collation = nullptr;
    int autoincrement = 0;
    if (sqlite3_table_column_metadata(from.get(), "main", table.c_str(), column.name.c_str(),
                                      nullptr, &collation, nullptr, nullptr,
                                      &autoincrement) == SQLITE_OK) {
      column.collation = collation != nullptr ? collation : "";
      column.autoincrement = autoincrement != 0;
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

// The layout of our own table of that name, when the stored table has exactly its columns.
const Layout* own_layout(const std::string& table, const std::vector<Column>& columns) {
  static const std::array<std::pair<std::string_view, Layout>, 2> kOwn = {
      {{"KAVinfo", kLocationLayout}, {"TAXinfo", kTaxLayout}}};
  for (const auto& [name, layout] : kOwn) {
    if (!same_name(name, table) || layout.size() != columns.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < columns.size(); ++i)
      same = same && same_name(layout[i].name, columns[i].name);
    if (same) return &layout;
  }
  return nullptr;
}

struct TableFacts {
  std::string kind;  // "table", "virtual", "shadow"
  bool without_row_ids = false;
  bool strict = false;
};

TableFacts table_facts(Connection& from, const std::string& table) {
  Query query(from,
              "SELECT type, wr, strict FROM pragma_table_list WHERE schema = 'main' AND name = ?1");
  query.bind_text(1, table);
  if (!query.next_row()) return {"table", false, false};
  return {std::string(query.text(0)), query.integer(1) != 0, query.integer(2) != 0};
}

// The key columns of an index, with their collation and order; empty when a key is an
// expression.
struct IndexFacts {
  bool unique = false;
  bool partial = false;
  std::string origin;
  std::vector<std::string> columns;
  std::vector<std::string> keys;  // "name" COLLATE "coll" [DESC]
};

IndexFacts index_facts(Connection& from, const std::string& table, const std::string& index) {
  IndexFacts facts;
  {
    Query query(from,
                "SELECT \"unique\", origin, partial FROM pragma_index_list(?1, 'main') WHERE name "
                "= ?2");
    query.bind_text(1, table);
    query.bind_text(2, index);
    if (query.next_row()) {
      facts.unique = query.integer(0) != 0;
      facts.origin = query.text(1);
      facts.partial = query.integer(2) != 0;
    }
  }
  Query query(from,
              "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?1, 'main') WHERE key = 1 "
              "ORDER BY seqno");
  query.bind_text(1, index);
  while (query.next_row()) {
    if (query.integer(0) < 0) {
      facts.columns.clear();
      facts.keys.clear();
      return facts;
    }
    const std::string name(query.text(1));
    facts.columns.push_back(name);
    facts.keys.push_back(quote_name(name) + " COLLATE " + quote_name(query.text(3)) +
                         (query.integer(2) != 0 ? " DESC" : ""));
  }
  return facts;
}

// The key columns of an index of our own tables on the sort key of its columns, as its
// definition names them, when every one is a column of the table; none otherwise. Only names
// are taken from the text, and the index is made anew from them.
std::vector<std::string> own_sort_key_columns(Connection& from, const std::string& table,
                                              const std::string& index) {
  Query query(from, "SELECT sql FROM main.sqlite_schema WHERE type = 'index' AND name = ?1");
  query.bind_text(1, index);
  if (!query.next_row() || query.is_null(0)) return {};
  const auto columns = store::sort_key_columns(query.text(0));
  const auto stored = read_columns(from, table);
  for (const auto& name : columns) {
    if (std::none_of(stored.begin(), stored.end(),
                     [&](const Column& column) { return same_name(column.name, name); }))
      return {};
  }
  return columns;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

class Planner {
 public:
  explicit Planner(Connection& from) : from_(from) {}

  SchemaPlan plan() {
    const auto entries = read_entries(from_);
    for (const auto& entry : entries) {
      if (entry.type != "table" || entry.name.starts_with("sqlite_")) continue;
      try {
        plan_table(entry.name);
      } catch (const Failure& failure) {
        table_left_out(entry.name, "its columns cannot be read: " + failure.message());
      }
    }
    for (const auto& entry : entries) {
      if (entry.type == "index" && !entry.name.starts_with("sqlite_autoindex_"))
        plan_index(entry.name, entry.table);
      else if (entry.type == "view" || entry.type == "trigger")
        plan_.left_out.push_back(entry.type + " " + entry.name);
    }
    return std::move(plan_);
  }

 private:
  void plan_table(const std::string& name) {
    const TableFacts facts = table_facts(from_, name);
    if (facts.kind != "table") {
      plan_.left_out.push_back("table " + name + " (a virtual table)");
      return;
    }
    const auto columns = read_columns(from_, name);
    TablePlan table{name, {}, {}, !facts.without_row_ids, {}};
    for (const auto& column : columns) table.columns.push_back(column.name);
    if (const Layout* layout = own_layout(name, columns); layout && !facts.without_row_ids) {
      std::vector<store::ColumnDef> defs;
      for (const auto& column : *layout) defs.push_back({std::string(column.name), column.width});
      table.create = store::create_table(name, defs);
      own_tables_.push_back(name);
    } else if (!plan_other_table(table, columns, facts)) {
      return;
    }
    plan_.tables.push_back(std::move(table));
  }

  bool plan_other_table(TablePlan& table, const std::vector<Column>& columns,
                        const TableFacts& facts) {
    std::vector<const Column*> key(columns.size(), nullptr);
    std::size_t key_size = 0;
    for (const auto& column : columns) {
      if (column.hidden != 0) {
        table_left_out(table.name, "a generated column");
        return false;
      }
      if (!is_plain_type(column.type)) {
        table_left_out(table.name, "a column type that is not a plain type name");
        return false;
      }
      if (column.key_position > 0 && static_cast<std::size_t>(column.key_position) <= key.size()) {
        key[static_cast<std::size_t>(column.key_position) - 1] = &column;
        ++key_size;
      }
    }
    // A single INTEGER key of a table with row ids is the row id itself.
    const bool row_id_key = key_size == 1 && !facts.without_row_ids && key[0] != nullptr &&
                            ascii_upper(key[0]->type) == "INTEGER";
    std::vector<std::string> parts;
    for (const auto& column : columns) {
      std::string part = quote_name(column.name);
      if (!column.type.empty()) part += " " + column.type;
      if (row_id_key && &column == key[0])
        part += column.autoincrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
      if (column.not_null) part += " NOT NULL";
      if (!column.collation.empty() && column.collation != "BINARY")
        part += " COLLATE " + quote_name(column.collation);
      if (column.has_default) {
        if (is_plain_value(column.default_value))
          part += " DEFAULT " + column.default_value;
        else
          plan_.left_out.push_back("the default of " + table.name + "." + column.name +
                                   " (not a plain value)");
      }
      parts.push_back(part);
    }
    if (key_size > 0 && !row_id_key) {
      std::vector<std::string> names;
      for (std::size_t i = 0; i < key_size; ++i) {
        if (key[i] == nullptr) break;
        names.push_back(quote_name(key[i]->name));
        table.key.push_back(key[i]->name);
      }
      parts.push_back("PRIMARY KEY (" + joined(names) + ")");
    }
    if (facts.without_row_ids && table.key.empty()) {
      table_left_out(table.name, "no primary key can be read");
      return false;
    }
    for (const auto& unique : unique_constraints(table.name)) parts.push_back(unique);
    name_what_is_not_kept(table.name);
    std::vector<std::string> options;
    if (facts.without_row_ids) options.emplace_back("WITHOUT ROWID");
    if (facts.strict) options.emplace_back("STRICT");
    table.create = "CREATE TABLE " + quote_name(table.name) + " (" + joined(parts) + ")" +
                   (options.empty() ? "" : " " + joined(options));
    return true;
  }

  // Foreign keys and CHECK constraints are not made again: named, so the report tells.
  void name_what_is_not_kept(const std::string& table) {
    {
      Query keys(from_, "SELECT count(*) FROM pragma_foreign_key_list(?1, 'main')");
      keys.bind_text(1, table);
      if (keys.next_row() && keys.integer(0) > 0)
        plan_.left_out.push_back("the foreign keys of " + table);
    }
    // The statement's text is only looked at for the word, never run.
    Query text(from_, "SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?1");
    text.bind_text(1, table);
    if (text.next_row() && ascii_upper(text.text(0)).find("CHECK") != std::string::npos)
      plan_.left_out.push_back("any CHECK constraints of " + table);
  }

  std::vector<std::string> unique_constraints(const std::string& table) {
    std::vector<std::string> names;
    {
      Query query(from_, "SELECT name FROM pragma_index_list(?1, 'main') WHERE origin = 'u'");
      query.bind_text(1, table);
      while (query.next_row()) names.emplace_back(query.text(0));
    }
    std::vector<std::string> constraints;
    for (const auto& name : names) {
      const IndexFacts facts = index_facts(from_, table, name);
      if (!facts.keys.empty()) constraints.push_back("UNIQUE (" + joined(facts.keys) + ")");
    }
    return constraints;
  }

  void plan_index(const std::string& name, const std::string& table) {
    const bool table_planned =
        std::any_of(plan_.tables.begin(), plan_.tables.end(),
                    [&](const TablePlan& planned) { return planned.name == table; });
    if (!table_planned) {
      plan_.left_out.push_back("index " + name + " (its table is left out)");
      return;
    }
    IndexFacts facts;
    try {
      facts = index_facts(from_, table, name);
    } catch (const Failure& failure) {
      plan_.left_out.push_back("index " + name + " (" + failure.message() + ")");
      return;
    }
    const bool own = std::find(own_tables_.begin(), own_tables_.end(), table) != own_tables_.end();
    if (own && !facts.partial) {
      // Our indexes are on the sort key of their columns; older files' on the columns.
      auto columns = own_sort_key_columns(from_, table, name);
      if (columns.empty()) columns = facts.columns;
      if (!columns.empty()) {
        plan_.indexes.push_back(store::create_index(table, name, facts.unique, columns));
        return;
      }
    }
    if (facts.partial || facts.keys.empty()) {
      plan_.left_out.push_back("index " + name + " (a partial index or one on an expression)");
      return;
    }
    plan_.indexes.push_back(std::string(facts.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                            quote_name(name) + " ON " + quote_name(table) + " (" +
                            joined(facts.keys) + ")");
  }

  void table_left_out(const std::string& table, const std::string& why) {
    plan_.left_out.push_back("table " + table + " (" + why + ")");
  }

  Connection& from_;
  SchemaPlan plan_;
  std::vector<std::string> own_tables_;
};

}  // namespace

SchemaPlan plan_schema(Connection& from) {
  return Planner(from).plan();
}

}  // namespace kav::tools
