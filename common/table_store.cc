#include "common/table_store.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/sqlite_handle.h"
#include "common/store_names.h"
#include "common/store_queries.h"
#include "common/text_order.h"

namespace kav {

namespace {

using store_sql::ColumnDef;
using store_sql::IndexKey;

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// One database file and its connection, shared by every table opened in it.
struct File {
  std::unique_ptr<Connection> connection;
  FileMode mode;
  // A unit of work began on this file.
  bool in_unit = false;
};

struct CurrentIndex {
  std::string name;  // as the index was created
  IndexKey key;
  std::vector<std::size_t> widths;  // key values are cut to these
  std::string next_same_key_sql;
  std::string next_larger_key_sql;
};

// The current record: its row id and its key values in the current index, as stored. Moving
// on searches from these afresh, so no statement stays open between calls.
struct Position {
  std::int64_t rowid;
  std::vector<std::optional<std::string>> keys;
};

struct Table {
  File* file;
  std::string name;  // as stored in the file
  std::vector<ColumnDef> columns;
  std::size_t record_size;
  std::string select_sql;
  std::string insert_sql;
  std::string update_sql;
  std::optional<CurrentIndex> index;
  std::optional<Position> position;

  Connection& connection() const { return *file->connection; }
};

struct StoredColumn {
  std::string name;
  std::string type;
};

std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// SQLite's rule for a declared type with text affinity.
bool is_text_type(std::string_view type) {
  const std::string upper = upper_ascii(type);
  if (upper.find("INT") != std::string::npos) return false;
  return upper.find("CHAR") != std::string::npos || upper.find("CLOB") != std::string::npos ||
         upper.find("TEXT") != std::string::npos;
}

// The width in "CHAR(10)"; a text type without one holds any length.
std::size_t declared_width(std::string_view type) {
  const auto open = type.find('(');
  if (open == std::string_view::npos) return kUnlimited;
  std::size_t width = 0;
  std::size_t i = open + 1;
  while (i < type.size() && type[i] == ' ') ++i;
  const std::size_t digits = i;
  for (; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i) {
    width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(type[i] - '0'),
                                  kUnlimited / 20);
  }
  return i == digits ? kUnlimited : width;
}

// A code page 850 field as stored: without trailing blanks, in UTF-8.
std::string stored_form(std::string_view field) {
  return cp850_to_utf8(trim_right(field));
}

std::string canonical_path(std::string_view file) {
  if (file.empty()) throw Failure("Path/File access error");
  std::error_code error;
  const auto absolute = std::filesystem::absolute(std::filesystem::path(file), error);
  if (error) throw Failure("Path/File access error");
  const auto canonical = std::filesystem::weakly_canonical(absolute, error);
  if (error) throw Failure("Path/File access error");
  return canonical.string();
}

std::optional<std::string> stored_table_name(Connection& connection, std::string_view table) {
  Query query(connection,
              "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  query.bind_text(1, table);
  if (!query.next_row()) return std::nullopt;
  return std::string(query.text(0));
}

std::vector<StoredColumn> stored_columns(Connection& connection, std::string_view table) {
  Query query(connection, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
  query.bind_text(1, table);
  std::vector<StoredColumn> columns;
  while (query.next_row())
    columns.push_back({std::string(query.text(0)), std::string(query.text(1))});
  return columns;
}

const StoredColumn* find_column(const std::vector<StoredColumn>& columns, std::string_view name) {
  const auto found = std::find_if(columns.begin(), columns.end(), [&](const StoredColumn& column) {
    return same_name(column.name, name);
  });
  return found == columns.end() ? nullptr : &*found;
}

// The SQLite name of one of the table's indexes, found regardless of case.
std::optional<std::string> stored_index_name(const Table& table, std::string_view index) {
  Query query(
      table.connection(),
      "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE "
      "AND name = ?2 COLLATE NOCASE");
  query.bind_text(1, table.name);
  query.bind_text(2, store_sql::index_object_name(table.name, index));
  if (!query.next_row()) return std::nullopt;
  return std::string(query.text(0));
}

void check_columns(Connection& connection, std::string_view table,
                   const std::vector<ColumnDef>& layout) {
  const auto stored = stored_columns(connection, table);
  for (const auto& column : layout) {
    const StoredColumn* found = find_column(stored, column.name);
    if (found == nullptr) throw Failure("Invalid column");
    if (!is_text_type(found->type) || declared_width(found->type) < column.width)
      throw Failure("Type mismatch");
  }
}

CurrentIndex read_index(const Table& table, const std::string& object_name) {
  CurrentIndex index;
  index.name = std::string(store_sql::index_name_of(object_name));
  index.key = {table.name, object_name, {}};
  {
    Query query(table.connection(), "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    query.bind_text(1, object_name);
    while (query.next_row()) index.key.columns.emplace_back(query.text(0));
  }
  std::optional<std::vector<StoredColumn>> stored;
  for (const auto& column : index.key.columns) {
    const auto in_layout =
        std::find_if(table.columns.begin(), table.columns.end(),
                     [&](const ColumnDef& c) { return same_name(c.name, column); });
    if (in_layout != table.columns.end()) {
      index.widths.push_back(in_layout->width);
      continue;
    }
    if (!stored) stored = stored_columns(table.connection(), table.name);
    const StoredColumn* found = find_column(*stored, column);
    index.widths.push_back(found != nullptr ? declared_width(found->type) : kUnlimited);
  }
  index.next_same_key_sql = store_sql::next_same_key(index.key);
  index.next_larger_key_sql = store_sql::next_larger_key(index.key);
  return index;
}

// The position a key query's row gives: row id first, then the key columns.
Position read_position(const Query& query, std::size_t key_count) {
  Position position{query.integer(0), {}};
  for (std::size_t i = 0; i < key_count; ++i) {
    const int column = static_cast<int>(i + 1);
    if (query.is_null(column))
      position.keys.emplace_back(std::nullopt);
    else
      position.keys.emplace_back(std::string(query.text(column)));
  }
  return position;
}

void bind_record(Query& query, const Table& table, std::span<const char> record) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const std::size_t width = table.columns[i].width;
    query.bind_text(static_cast<int>(i + 1),
                    stored_form(std::string_view(record.data() + offset, width)));
    offset += width;
  }
}

void check_record_size(const Table& table, std::size_t size) {
  if (size != table.record_size) throw Failure("Record size does not match the table");
}

}  // namespace

struct TableStore::Impl {
  std::map<std::string, std::unique_ptr<File>> files;  // by canonical path
  std::map<int, Table> tables;
  bool unit_open = false;

  Table& table(int number, std::source_location where = std::source_location::current()) {
    const auto found = tables.find(number);
    if (found == tables.end())
      throw Failure("Table number " + std::to_string(number) + " is not open", where);
    return found->second;
  }

  Table& indexed_table(int number, std::source_location where = std::source_location::current()) {
    Table& found = table(number, where);
    if (!found.index) throw Failure("Invalid operation on NULL index", where);
    return found;
  }

  // Journal and sync by the file's mode; joins an open unit of work. A new file's first
  // statement was a read, so a damaged file has already failed, unchanged.
  void set_up(File& file) {
    if (file.mode == FileMode::Durable) {
      file.connection->execute("PRAGMA journal_mode=DELETE");
      file.connection->execute("PRAGMA synchronous=FULL");
    } else {
      file.connection->execute("PRAGMA journal_mode=OFF");
      file.connection->execute("PRAGMA synchronous=OFF");
    }
    if (unit_open) {
      file.connection->execute("BEGIN IMMEDIATE");
      file.in_unit = true;
    }
  }

  void seek(int number, const std::vector<std::string>& keys, bool equal) {
    Table& t = indexed_table(number);
    const CurrentIndex& index = *t.index;
    if (keys.size() > index.key.columns.size()) throw Failure("More key values than key columns");
    Query query(t.connection(), equal ? store_sql::seek_equal(index.key, keys.size())
                                      : store_sql::seek_at_or_after(index.key, keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string_view value = std::string_view(keys[i]).substr(0, index.widths[i]);
      query.bind_text(static_cast<int>(i + 1), stored_form(value));
    }
    if (query.next_row())
      t.position = read_position(query, index.key.columns.size());
    else
      t.position.reset();
  }

  // The next record in index order after the position, or none.
  std::optional<Position> after(const Table& t, const Position& from) {
    const CurrentIndex& index = *t.index;
    const std::size_t count = index.key.columns.size();
    for (const auto& key : from.keys) {
      // The store never writes a missing value; another program did, and SQL comparisons
      // cannot step past it.
      if (!key) throw Failure("Key column without a value");
    }
    {
      Query query(t.connection(), index.next_same_key_sql);
      for (std::size_t i = 0; i < count; ++i)
        query.bind_text(static_cast<int>(i + 1), *from.keys[i]);
      query.bind_int64(static_cast<int>(count + 1), from.rowid);
      if (query.next_row()) return read_position(query, count);
    }
    Query query(t.connection(), index.next_larger_key_sql);
    for (std::size_t i = 0; i < count; ++i) query.bind_text(static_cast<int>(i + 1), *from.keys[i]);
    if (query.next_row()) return read_position(query, count);
    return std::nullopt;
  }

  void commit_files() {
    std::optional<Failure> first;
    for (auto& [path, file] : files) {
      const bool began = file->in_unit;
      file->in_unit = false;
      try {
        if (file->connection->in_transaction())
          file->connection->execute("COMMIT");
        else if (began)
          // SQLite undid the unit itself after a failed write (disk full, I/O error).
          throw Failure("Work was undone after an earlier failure");
      } catch (const Failure& failure) {
        if (!first) first = failure;
      }
    }
    if (first) throw *first;
  }
};

TableStore::TableStore() : impl_(std::make_unique<Impl>()) {}

TableStore::~TableStore() {
  try {
    close();
  } catch (const Failure&) {
    // A destructor cannot report; callers that need to know call close() themselves.
  }
}

void TableStore::open_table(std::string_view file, std::string_view table, int number,
                            Layout layout, FileMode mode) {
  if (impl_->tables.contains(number))
    throw Failure("Table number " + std::to_string(number) + " is already open");
  check_name(table);
  if (layout.empty()) throw Failure("Record type without columns");
  std::vector<ColumnDef> columns;
  std::size_t record_size = 0;
  for (const Column& column : layout) {
    check_name(column.name);
    columns.push_back({std::string(column.name), column.width});
    record_size += column.width;
  }

  const std::string path = canonical_path(file);
  std::unique_ptr<File> new_file;
  File* target = nullptr;
  if (const auto found = impl_->files.find(path); found != impl_->files.end()) {
    target = found->second.get();
  } else {
    new_file = std::make_unique<File>(File{std::make_unique<Connection>(path), mode});
    target = new_file.get();
  }
  Connection& connection = *target->connection;
  auto stored_name = stored_table_name(connection, table);
  if (new_file) impl_->set_up(*new_file);
  if (stored_name) {
    check_columns(connection, *stored_name, columns);
  } else {
    connection.execute(store_sql::create_table(table, columns));
    stored_name = std::string(table);
  }

  Table opened{target, *stored_name, columns, record_size, {}, {}, {}, {}, {}};
  std::vector<std::string> names;
  for (const auto& column : columns) names.push_back(column.name);
  opened.select_sql = store_sql::select_record(opened.name, names);
  opened.insert_sql = store_sql::insert_record(opened.name, columns);
  opened.update_sql = store_sql::update_record(opened.name, columns);
  if (new_file) impl_->files.emplace(path, std::move(new_file));
  impl_->tables.emplace(number, std::move(opened));
}

void TableStore::close() {
  std::optional<Failure> first;
  try {
    impl_->commit_files();
  } catch (const Failure& failure) {
    first = failure;
  }
  impl_->tables.clear();
  impl_->files.clear();
  impl_->unit_open = false;
  if (first) throw *first;
}

void TableStore::set_current_index(int number, std::string_view index) {
  Table& t = impl_->table(number);
  check_name(index);
  const auto object_name = stored_index_name(t, index);
  if (!object_name) throw Failure("Index not found");
  t.index = read_index(t, *object_name);
  t.position.reset();
}

std::string TableStore::current_index_name(int number) {
  const Table& t = impl_->table(number);
  return t.index ? t.index->name : std::string();
}

void TableStore::seek_equal(int number, const std::vector<std::string>& keys) {
  impl_->seek(number, keys, true);
}

void TableStore::seek_at_or_after(int number, const std::vector<std::string>& keys) {
  impl_->seek(number, keys, false);
}

bool TableStore::at_end(int number) {
  return !impl_->table(number).position;
}

void TableStore::move_next(int number) {
  Table& t = impl_->indexed_table(number);
  if (!t.position) return;
  t.position = impl_->after(t, *t.position);
}

void TableStore::retrieve(int number, std::span<char> record) {
  const Table& t = impl_->table(number);
  check_record_size(t, record.size());
  if (!t.position) throw Failure("No current record");
  Query query(t.connection(), t.select_sql);
  query.bind_int64(1, t.position->rowid);
  // Another program may have deleted the record since it became current.
  if (!query.next_row()) throw Failure("No current record");
  std::size_t offset = 0;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const std::size_t width = t.columns[i].width;
    const std::string field = fit_text(utf8_to_cp850(query.text(static_cast<int>(i))), width);
    std::copy(field.begin(), field.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += width;
  }
}

void TableStore::insert(int number, std::span<const char> record) {
  const Table& t = impl_->table(number);
  check_record_size(t, record.size());
  Query query(t.connection(), t.insert_sql);
  bind_record(query, t, record);
  query.next_row();
}

// The updated record stays current, at its new place in the current index.
void TableStore::update(int number, std::span<const char> record) {
  Table& t = impl_->table(number);
  check_record_size(t, record.size());
  if (!t.position) throw Failure("No current record");
  {
    Query query(t.connection(), t.update_sql);
    bind_record(query, t, record);
    query.bind_int64(static_cast<int>(t.columns.size() + 1), t.position->rowid);
    query.next_row();
    if (query.changes() == 0) throw Failure("No current record");
  }
  if (!t.index) return;
  Query query(t.connection(), store_sql::select_record(t.name, t.index->key.columns));
  query.bind_int64(1, t.position->rowid);
  if (!query.next_row()) throw Failure("No current record");
  for (std::size_t i = 0; i < t.index->key.columns.size(); ++i) {
    const int column = static_cast<int>(i);
    if (query.is_null(column))
      t.position->keys[i].reset();
    else
      t.position->keys[i] = std::string(query.text(column));
  }
}

void TableStore::create_index(int number, std::string_view name, bool unique,
                              const std::vector<std::string_view>& columns) {
  const Table& t = impl_->table(number);
  check_name(name);
  for (const auto column : columns) check_name(column);
  if (columns.empty()) throw Failure("Index without key columns");
  const auto stored = stored_columns(t.connection(), t.name);
  std::vector<std::string> key_columns;
  for (const auto column : columns) {
    const StoredColumn* found = find_column(stored, column);
    if (found == nullptr) throw Failure("Invalid column");
    key_columns.push_back(found->name);
  }
  if (stored_index_name(t, name)) throw Failure("Index already exists");
  t.connection().execute(store_sql::create_index(t.name, store_sql::index_object_name(t.name, name),
                                                 unique, key_columns));
}

void TableStore::delete_index(int number, std::string_view name) {
  const Table& t = impl_->table(number);
  check_name(name);
  const auto object_name = stored_index_name(t, name);
  if (!object_name) throw Failure("Index not found");
  t.connection().execute(store_sql::drop_index(*object_name));
  // Every number open on this table loses the index if it was current there.
  for (auto& [other_number, other] : impl_->tables) {
    if (other.file == t.file && same_name(other.name, t.name) && other.index &&
        same_name(other.index->key.object_name, *object_name)) {
      other.index.reset();
      other.position.reset();
    }
  }
}

bool TableStore::has_index(int number, std::string_view name) {
  const Table& t = impl_->table(number);
  return is_valid_name(name) && stored_index_name(t, name).has_value();
}

void TableStore::begin_work() {
  if (impl_->unit_open) throw Failure("A unit of work is already open");
  try {
    for (auto& [path, file] : impl_->files) {
      file->connection->execute("BEGIN IMMEDIATE");
      file->in_unit = true;
    }
  } catch (const Failure&) {
    for (auto& [path, file] : impl_->files) {
      if (file->in_unit && file->connection->in_transaction())
        sqlite3_exec(file->connection->get(), "ROLLBACK", nullptr, nullptr, nullptr);
      file->in_unit = false;
    }
    throw;
  }
  impl_->unit_open = true;
}

void TableStore::commit_work() {
  if (!impl_->unit_open) return;
  impl_->unit_open = false;
  impl_->commit_files();
}

void TableStore::rollback_work() {
  if (!impl_->unit_open) return;
  impl_->unit_open = false;
  bool scratch = false;
  std::optional<Failure> first;
  for (auto& [path, file] : impl_->files) {
    if (!file->in_unit) continue;
    file->in_unit = false;
    scratch = scratch || file->mode == FileMode::Scratch;
    try {
      if (file->connection->in_transaction()) file->connection->execute("ROLLBACK");
    } catch (const Failure& failure) {
      if (!first) first = failure;
    }
  }
  if (first) throw *first;
  // Without a journal SQLite cannot restore pages it already wrote.
  if (scratch) throw Failure("Work on a scratch file cannot be undone");
}

int TableStore::compare_text(std::string_view a, std::string_view b) {
  return kav::compare_text(a, b);
}

}  // namespace kav
