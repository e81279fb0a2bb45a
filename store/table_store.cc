#include "store/table_store.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/text_order.h"
#include "store/sqlite_handle.h"
#include "store/store_names.h"
#include "store/store_queries.h"

namespace kav::store {

namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// Helper threads of SQLite's sorter while a scratch file's indexes are built.
constexpr int kSortThreads = 4;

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

constexpr std::size_t kNotInLayout = std::numeric_limits<std::size_t>::max();

struct CurrentIndex {
  std::string name;  // as the index was created
  IndexKey key;
  std::vector<std::size_t> widths;  // key values are cut to these
  // Where each key column stands in the layout, or kNotInLayout.
  std::vector<std::size_t> layout_columns;
  // The seeks by the number of key values given, 0 to all.
  std::vector<StatementSlot> seek_equal;
  std::vector<StatementSlot> seek_at_or_after;
  StatementSlot next_same_key;
  StatementSlot next_larger_key;
  // The same searches without a limit, for a walk within a unit of work.
  StatementSlot rest_of_same_key;
  StatementSlot rest_after_key;
};

// The current record: its row id and its key values in the current index, as stored. Moving
// on searches from these afresh, so no statement stays open between calls.
struct Position {
  std::int64_t rowid = 0;
  std::vector<std::optional<std::string>> keys;
  // The record as the key query read it, and its file's serial at that moment.
  std::string record;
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

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A stored value put into its field: in code page 850, cut or blank-filled. Plain ASCII,
// nearly every value, is the same in both and is copied as it is.
void put_stored_field(char* field, std::size_t width, std::string_view utf8) {
  if (!is_ascii(utf8)) {
    const std::string fitted = fit_text(utf8_to_cp850(utf8), width);
    std::copy(fitted.begin(), fitted.end(), field);
    return;
  }
  const std::size_t n = std::min(width, utf8.size());
  std::copy_n(utf8.data(), n, field);
  std::fill(field + n, field + width, ' ');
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
  query.bind_text(2, store::index_object_name(table.name, index));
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
  index.name = std::string(store::index_name_of(object_name));
  index.key = {table.name, object_name, {}, {}};
  for (const auto& column : table.columns) index.key.record_columns.push_back(column.name);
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
      index.layout_columns.push_back(static_cast<std::size_t>(in_layout - table.columns.begin()));
      continue;
    }
    if (!stored) stored = stored_columns(table.connection(), table.name);
    const StoredColumn* found = find_column(*stored, column);
    index.widths.push_back(found != nullptr ? declared_width(found->type) : kUnlimited);
    index.layout_columns.push_back(kNotInLayout);
  }
  for (std::size_t values = 0; values <= index.key.columns.size(); ++values) {
    index.seek_equal.emplace_back(store::seek_equal(index.key, values));
    index.seek_at_or_after.emplace_back(store::seek_at_or_after(index.key, values));
  }
  index.next_same_key = StatementSlot(store::next_same_key(index.key));
  index.next_larger_key = StatementSlot(store::next_larger_key(index.key));
  index.rest_of_same_key = StatementSlot(store::rest_of_same_key(index.key));
  index.rest_after_key = StatementSlot(store::rest_after_key(index.key));
  return index;
}

// The position a key query's row gives: row id first, then the key columns, then the record.
// Read into storage of an earlier position, so that a walk allocates nothing per record.
void read_position(Position& position, const Query& query, const Table& table,
                   std::uint64_t serial) {
  position.rowid = query.integer(0);
  const std::size_t key_count = table.index->key.columns.size();
  position.keys.resize(key_count);
  for (std::size_t i = 0; i < key_count; ++i) {
    const int column = static_cast<int>(i + 1);
    if (query.is_null(column))
      position.keys[i].reset();
    else if (position.keys[i])
      position.keys[i]->assign(query.text(column));
    else
      position.keys[i].emplace(query.text(column));
  }
  position.record.resize(table.record_size);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    put_stored_field(position.record.data() + table.offsets[i], table.columns[i].width,
                     query.text(static_cast<int>(1 + key_count + i)));
  }
  position.serial = serial;
}

// Binds the fields as stored, from ?1 on, each field or those of the chosen columns. ASCII
// fields are bound where they stand in the record, which outlives the query; the others are
// converted into the table's buffers. Returns the number of fields bound.
int bind_record(Query& query, Table& table, std::span<const char> record,
                const std::vector<bool>* chosen = nullptr) {
  int parameter = 0;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (chosen != nullptr && !(*chosen)[i]) continue;
    const std::string_view value = trim_right(table.field(record, i));
    ++parameter;
    if (is_ascii(value)) {
      query.bind_text_in_place(parameter, value);
    } else {
      table.converted[i] = cp850_to_utf8(value);
      query.bind_text_in_place(parameter, table.converted[i]);
    }
  }
  return parameter;
}

// The update of the chosen columns of a record, prepared once per set of columns.
StatementSlot& update_statement(Table& table, const std::vector<bool>& chosen) {
  const auto found = table.updates.find(chosen);
  if (found != table.updates.end()) return found->second;
  std::vector<ColumnDef> columns;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (chosen[i]) columns.push_back(table.columns[i]);
  }
  return table.updates.emplace(chosen, StatementSlot(store::update_record(table.name, columns)))
      .first->second;
}

void check_record_size(const Table& table, std::size_t size) {
  if (size != table.record_size) throw Failure("Record size does not match the table");
}

}  // namespace

struct TableStore::Impl {
  std::map<std::string, std::unique_ptr<File>> files;  // by canonical path
  std::map<int, Table> tables;
  bool unit_open = false;

  // Before a write to the file: its walks end, as SQLite would not let a schema change pass
  // an open statement and a stepping one could meet the row being written.
  void written(File& file) {
    ++file.serial;
    for (auto& [number, t] : tables) {
      if (t.file == &file) t.walk.reset();
    }
  }

  // At every start and end of a unit of work.
  void unit_changes() {
    for (auto& [number, t] : tables) t.walk.reset();
    for (auto& [path, file] : files) ++file->serial;
  }

  bool in_unit(const Table& t) const { return unit_open && t.connection().in_transaction(); }

  bool record_is_current(const Table& t) const {
    return in_unit(t) && t.position && t.position->serial == t.file->serial;
  }

  // Makes the spare position, just read, the current one; the old one becomes the spare.
  static void take_spare(Table& t) {
    if (t.position)
      std::swap(*t.position, t.spare);
    else
      t.position = std::move(t.spare);
  }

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
      // A pass over a large file keeps its pages in memory rather than spilling them halfway;
      // bounded, so memory stays flat whatever the file's size.
      file.connection->execute("PRAGMA cache_size=-16000");
    } else {
      file.connection->execute("PRAGMA journal_mode=OFF");
      file.connection->execute("PRAGMA synchronous=OFF");
      // A scratch file is loaded in bulk, then indexed: pages of 8 KB (taken only by a new
      // file, before its first table) and helper threads for the sorter build it faster. The
      // sorter's memory stays bounded by the page cache's size, whatever the row count.
      file.connection->execute("PRAGMA page_size=8192");
      file.connection->execute("PRAGMA threads=" + std::to_string(kSortThreads));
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
    t.walk.reset();
    std::vector<std::string> values;
    values.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      values.push_back(stored_form(std::string_view(keys[i]).substr(0, index.widths[i])));
    Query query(t.connection(),
                equal ? t.index->seek_equal[keys.size()] : t.index->seek_at_or_after[keys.size()]);
    for (std::size_t i = 0; i < values.size(); ++i)
      query.bind_text_in_place(static_cast<int>(i + 1), values[i]);
    if (query.next_row()) {
      read_position(t.spare, query, t, t.file->serial);
      take_spare(t);
    } else {
      t.position.reset();
    }
  }

  // The store never writes a missing value; another program did, and SQL comparisons cannot
  // step past it.
  static void check_keys(const Position& from) {
    for (const auto& key : from.keys) {
      if (!key) throw Failure("Key column without a value");
    }
  }

  // Reads the next record in index order after the position into the spare position; false
  // when there is none. The key values are bound where the position holds them.
  bool read_next(Table& t) {
    CurrentIndex& index = *t.index;
    const Position& from = *t.position;
    const std::size_t count = index.key.columns.size();
    check_keys(from);
    {
      Query query(t.connection(), index.next_same_key);
      for (std::size_t i = 0; i < count; ++i)
        query.bind_text_in_place(static_cast<int>(i + 1), *from.keys[i]);
      query.bind_int64(static_cast<int>(count + 1), from.rowid);
      if (query.next_row()) {
        read_position(t.spare, query, t, t.file->serial);
        return true;
      }
    }
    Query query(t.connection(), index.next_larger_key);
    for (std::size_t i = 0; i < count; ++i)
      query.bind_text_in_place(static_cast<int>(i + 1), *from.keys[i]);
    if (!query.next_row()) return false;
    read_position(t.spare, query, t, t.file->serial);
    return true;
  }

  // Starts the walk's next search from the position: its key values are copied, as the
  // position moves on while the search stays open.
  void start_walk(Table& t, bool after_key) {
    CurrentIndex& index = *t.index;
    const Position& from = *t.position;
    check_keys(from);
    t.walk.reset();
    auto walk = std::make_unique<Query>(t.connection(),
                                        after_key ? index.rest_after_key : index.rest_of_same_key);
    // Numbers on one table and index share the prepared statement: the other number's walk
    // ends, and its next move starts it again from its own position.
    for (auto& [number, other] : tables) {
      if (other.walk && other.walk->statement() == walk->statement()) other.walk.reset();
    }
    const std::size_t count = index.key.columns.size();
    for (std::size_t i = 0; i < count; ++i) walk->bind_text(static_cast<int>(i + 1), *from.keys[i]);
    if (!after_key) walk->bind_int64(static_cast<int>(count + 1), from.rowid);
    t.walk = std::move(walk);
    t.walk_after_key = after_key;
  }

  // As read_next, by stepping the walk, which a first move after a seek or a write starts.
  bool walk_next(Table& t) {
    try {
      if (!t.walk) start_walk(t, false);
      while (!t.walk->next_row()) {
        if (t.walk_after_key) {
          t.walk.reset();
          return false;
        }
        start_walk(t, true);
      }
      read_position(t.spare, *t.walk, t, t.file->serial);
      return true;
    } catch (const Failure&) {
      t.walk.reset();
      throw;
    }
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
  std::vector<std::size_t> offsets;
  std::size_t record_size = 0;
  for (const Column& column : layout) {
    check_name(column.name);
    columns.push_back({std::string(column.name), column.width});
    offsets.push_back(record_size);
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
    connection.execute(store::create_table(table, columns));
    stored_name = std::string(table);
  }

  std::vector<std::string> names;
  for (const auto& column : columns) names.push_back(column.name);
  Table opened{.file = target,
               .name = *stored_name,
               .columns = columns,
               .offsets = offsets,
               .record_size = record_size,
               .select_record = StatementSlot(store::select_record(*stored_name, names)),
               .insert_record = StatementSlot(store::insert_record(*stored_name, columns)),
               .updates = {},
               .index = {},
               .position = {},
               .spare = {},
               .converted = std::vector<std::string>(columns.size()),
               .walk = {},
               .walk_after_key = false};
  if (new_file) impl_->files.emplace(path, std::move(new_file));
  impl_->tables.emplace(number, std::move(opened));
}

void TableStore::close() {
  std::optional<Failure> first;
  try {
    impl_->unit_changes();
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
  t.walk.reset();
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
  if (impl_->in_unit(t) ? impl_->walk_next(t) : impl_->read_next(t))
    Impl::take_spare(t);
  else
    t.position.reset();
}

void TableStore::retrieve(int number, std::span<char> record) {
  Table& t = impl_->table(number);
  check_record_size(t, record.size());
  if (!t.position) throw Failure("No current record");
  if (impl_->record_is_current(t)) {
    std::copy(t.position->record.begin(), t.position->record.end(), record.begin());
    return;
  }
  Query query(t.connection(), t.select_record);
  query.bind_int64(1, t.position->rowid);
  // Another program may have deleted the record since it became current.
  if (!query.next_row()) throw Failure("No current record");
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    put_stored_field(record.data() + t.offsets[i], t.columns[i].width,
                     query.text(static_cast<int>(i)));
  }
}

void TableStore::insert(int number, std::span<const char> record) {
  Table& t = impl_->table(number);
  check_record_size(t, record.size());
  impl_->written(*t.file);
  Query query(t.connection(), t.insert_record);
  bind_record(query, t, record);
  query.next_row();
}

// The updated record stays current, at its new place in the current index.
void TableStore::update(int number, std::span<const char> record) {
  Table& t = impl_->table(number);
  check_record_size(t, record.size());
  if (!t.position) throw Failure("No current record");
  // A record read within the unit is the stored one: only the fields that differ from it are
  // written, so SQLite leaves the indexes of the others alone.
  std::vector<bool> chosen(t.columns.size(), true);
  if (impl_->record_is_current(t)) {
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      chosen[i] = t.field(record, i) != t.field(t.position->record, i);
    if (std::none_of(chosen.begin(), chosen.end(), [](bool c) { return c; })) return;
  }
  impl_->written(*t.file);
  {
    Query query(t.connection(), update_statement(t, chosen));
    const int bound = bind_record(query, t, record, &chosen);
    query.bind_int64(bound + 1, t.position->rowid);
    query.next_row();
    if (query.changes() == 0) throw Failure("No current record");
  }
  if (!t.index) return;
  // The key columns of the layout now hold the values just bound; a key column the layout
  // lacks was not written and keeps its value.
  for (std::size_t i = 0; i < t.index->key.columns.size(); ++i) {
    const std::size_t column = t.index->layout_columns[i];
    if (column != kNotInLayout) t.position->keys[i] = stored_form(t.field(record, column));
  }
}

void TableStore::remove(int number) {
  Table& t = impl_->table(number);
  if (!t.position) throw Failure("No current record");
  impl_->written(*t.file);
  Query query(t.connection(), "DELETE FROM " + quote_name(t.name) + " WHERE _rowid_ = ?1");
  query.bind_int64(1, t.position->rowid);
  query.next_row();
  if (query.changes() == 0) throw Failure("No current record");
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
  impl_->written(*t.file);
  t.connection().execute(
      store::create_index(t.name, store::index_object_name(t.name, name), unique, key_columns));
}

void TableStore::delete_index(int number, std::string_view name) {
  const Table& t = impl_->table(number);
  check_name(name);
  const auto object_name = stored_index_name(t, name);
  if (!object_name) throw Failure("Index not found");
  impl_->written(*t.file);
  t.connection().execute(store::drop_index(*object_name));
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
  impl_->unit_changes();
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
  impl_->unit_changes();
  impl_->commit_files();
}

void TableStore::rollback_work() {
  if (!impl_->unit_open) return;
  impl_->unit_open = false;
  impl_->unit_changes();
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

Connection& TableStore::file_connection(int number, std::source_location where) {
  return impl_->table(number, where).connection();
}

void TableStore::file_written(int number) {
  impl_->written(*impl_->table(number).file);
}

bool TableStore::file_in_unit(int number) {
  return impl_->in_unit(impl_->table(number));
}

int TableStore::compare_text(std::string_view a, std::string_view b) {
  return kav::compare_text(a, b);
}

}  // namespace kav::store
