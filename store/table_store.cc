#include "store/table_store.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "common/failure.h"
#include "common/files.h"
#include "store/cursor.h"
#include "store/key_records.h"
#include "store/row_list.h"
#include "store/schema.h"
#include "store/sqlite_handle.h"
#include "store/store_names.h"
#include "store/store_queries.h"
#include "store/stored_field.h"

namespace kav::store {

namespace {

// Records in one statement of insert_records: few statements for a load, and the values of
// the records held at once bounded whatever the load's size.
constexpr std::size_t kRowsPerInsert = 256;

// The unit of work open over every file: none, one that writes, or one that only reads.
enum class Unit { None, Work, Reading };

OpenMode open_mode(FileMode mode) {
  switch (mode) {
    case FileMode::Scratch:
      return OpenMode::Scratch;
    case FileMode::ReadOnly:
      return OpenMode::ReadOnly;
    case FileMode::Durable:
      break;
  }
  return OpenMode::Create;
}

// One database file and its connection, shared by every table opened in it.
struct File {
  std::unique_ptr<Connection> connection;
  FileMode mode;
  // A unit of work began on this file.
  bool in_unit = false;
  // A file reading (file_reading.h) began on this file.
  bool reading = false;
  // Advances at every write to the file and at every start and end of a unit of work. A
  // record read with its position is still the stored one while the serial stays and the unit
  // is open: the unit holds every file's write lock, or within a unit that only reads the file
  // as it stood at the unit's start, so no other program can have changed it.
  std::uint64_t serial = 0;
};

// A table opened under a number.
struct Table {
  File* file;
  std::string name;  // as stored in the file
  RecordShape shape;
  // Each made at its first use (slot_made).
  StatementSlot select_record;
  StatementSlot insert_record;
  // The insert of the records of insert_records by a statement that reads them as bound rows;
  // its text made at its first use, as most programs never load in bulk.
  StatementSlot insert_rows;
  StatementSlot delete_record;
  // The updates by the columns they write.
  std::map<std::vector<bool>, StatementSlot> updates;
  Cursor cursor;
  // Fields that are not plain ASCII, in UTF-8 while a write binds them (a column of each record
  // of an insert of several).
  std::vector<std::string> converted;
  // The stored values of the records of insert_records, each where it stands or in converted.
  std::vector<std::string_view> stored_values;
  // The forms of the table's indexes by their SQLite names, read at their first use (most runs
  // of a program use few of them, some none) and again after this store changed the indexes.
  std::vector<std::pair<std::string, std::optional<IndexForm>>> index_forms;
  bool index_forms_stale = true;

  Connection& connection() const { return *file->connection; }
  CursorScope scope() const { return {*file->connection, shape, file->serial}; }
};

// A statement of the table with its text made at its first use, as most runs of a program use
// few of a table's statements and making their texts is a good part of opening it.
template <typename MakeText>
StatementSlot& slot_made(StatementSlot& slot, MakeText make_text) {
  if (slot.sql().empty()) slot = StatementSlot(make_text());
  return slot;
}

// The update of the chosen columns of a record, prepared once per set of columns.
StatementSlot& update_statement(Table& table, const std::vector<bool>& chosen) {
  const auto found = table.updates.find(chosen);
  if (found != table.updates.end()) return found->second;
  std::vector<ColumnDef> columns;
  for (std::size_t i = 0; i < table.shape.columns.size(); ++i) {
    if (chosen[i]) columns.push_back(table.shape.columns[i]);
  }
  return table.updates.emplace(chosen, StatementSlot(store::update_record(table.name, columns)))
      .first->second;
}

// A COMMIT that fails (another program's reader outlasting the busy timeout, a full disk)
// leaves the transaction open in SQLite; it is undone at once, so that the failure reported
// is the truth and nothing of the unit is written later.
void commit_or_undo(Connection& connection) {
  try {
    connection.execute("COMMIT");
  } catch (const Failure&) {
    connection.undo();
    throw;
  }
}

// The open of a table read as one transaction when no unit of work holds the file already:
// SQLite takes and drops its read lock at each statement outside one, several system calls
// each time, a good part of a program's start. A statement that needs no schema takes the lock
// first, so that SQLite's reading of the schema at the next one is inside it, not a lock of its
// own. Ended by a rollback, as it wrote nothing.
class SchemaReading {
 public:
  explicit SchemaReading(Connection& connection) : connection_(connection) {
    if (connection.in_transaction()) return;
    connection.execute("BEGIN");
    began_ = true;
    try {
      Query(connection, "PRAGMA user_version").next_row();
    } catch (const Failure&) {
      connection.undo();
      throw;
    }
  }
  SchemaReading(const SchemaReading&) = delete;
  SchemaReading& operator=(const SchemaReading&) = delete;
  ~SchemaReading() {
    if (began_) connection_.undo();
  }

 private:
  Connection& connection_;
  bool began_ = false;
};

void check_record_size(const Table& table, std::size_t size) {
  if (size != table.shape.size) throw Failure("Record size does not match the table");
}

}  // namespace

struct TableStore::Impl {
  // The options of every connection; a program's when none are given.
  std::optional<ConnectionOptions> options;
  std::map<std::string, std::unique_ptr<File>> files;  // by canonical path
  std::map<int, Table> tables;
  Unit unit = Unit::None;
  // The open unit created or deleted an index: undoing it leaves the forms read since stale.
  bool unit_changed_indexes = false;

  // A unit that only reads refuses every write.
  void check_writable(std::source_location where = std::source_location::current()) const {
    if (unit == Unit::Reading) throw Failure("A unit of work that only reads cannot write", where);
  }

  // A unit that only reads, or a file reading, refuses every write.
  void check_writable(const File& file,
                      std::source_location where = std::source_location::current()) const {
    check_writable(where);
    if (file.reading) throw Failure("A reading of the file cannot write", where);
  }

  // Before a write to the file: its walks end, as SQLite would not let a schema change pass
  // an open statement and a stepping one could meet the row being written.
  void written(File& file) {
    check_writable(file);
    ++file.serial;
    end_walks(file);
  }

  // After a change to the indexes of the file.
  void indexes_changed(const File& file) {
    for (auto& [number, t] : tables) {
      if (t.file == &file) t.index_forms_stale = true;
    }
    if (unit != Unit::None) unit_changed_indexes = true;
  }

  // After a unit of work ended, written or not: the indexes are as the unit left them.
  void unit_ended(bool written) {
    if (!written && unit_changed_indexes) {
      for (auto& [number, t] : tables) t.index_forms_stale = true;
    }
    unit_changed_indexes = false;
  }

  void end_walks(const File& file) {
    for (auto& [number, t] : tables) {
      if (t.file == &file) t.cursor.walk.reset();
    }
  }

  // At every start and end of a unit of work.
  void unit_changes() {
    for (auto& [number, t] : tables) t.cursor.walk.reset();
    for (auto& [path, file] : files) ++file->serial;
  }

  bool in_unit(const Table& t) const {
    return unit != Unit::None && t.connection().in_transaction();
  }

  bool record_is_current(const Table& t) const {
    return in_unit(t) && t.cursor.position && t.cursor.position->serial == t.file->serial;
  }

  Table& table(int number, std::source_location where = std::source_location::current()) {
    const auto found = tables.find(number);
    if (found == tables.end())
      throw Failure("Table number " + std::to_string(number) + " is not open", where);
    return found->second;
  }

  Table& indexed_table(int number, std::source_location where = std::source_location::current()) {
    Table& found = table(number, where);
    if (!found.cursor.index) throw Failure("Invalid operation on NULL index", where);
    return found;
  }

  // The journal and the page cache by the file's mode. A new file's first statement was a
  // read, so a damaged file has already failed, unchanged, and a file in WAL mode is known as
  // one. Allowed inside the open's read transaction.
  void set_up(File& file) const {
    if (file.mode == FileMode::Scratch) {
      // A scratch file is loaded in bulk, then indexed: pages of 16 KB (taken only by a new
      // file, before its first table) build it faster, with fewer writes and fewer levels.
      // The sorter's memory stays bounded by the page cache's size, whatever the row count.
      // No helper threads: on keys that compare as bytes a helper saves a tenth of the time at
      // a third more CPU, and each holds sort memory of its own.
      file.connection->execute("PRAGMA page_size=16384");
      file.connection->execute("PRAGMA threads=0");
      return;
    }
    // A file in WAL mode stays in it: the mode belongs to the file, and leaving it would need
    // every other program to close the file first. A read-only file's own mode stands; a
    // connection starts with the rollback journal that is kept.
    if (file.mode == FileMode::Durable) {
      const std::string mode = journal_mode(*file.connection);
      if (mode != "wal" && mode != "delete") file.connection->execute("PRAGMA journal_mode=DELETE");
    }
    // A pass over a large file keeps its pages in memory rather than spilling them halfway;
    // bounded, so memory stays flat whatever the file's size.
    file.connection->execute("PRAGMA cache_size=-16000");
  }

  // The sync by the file's mode, which is not changed inside a transaction, before the file's
  // first write; then joins an open unit of work.
  void join(File& file) const {
    if (file.mode == FileMode::Durable)
      file.connection->execute("PRAGMA synchronous=FULL");
    else if (file.mode == FileMode::Scratch)
      file.connection->execute("PRAGMA synchronous=OFF");
    if (unit != Unit::None) begin_on(file);
  }

  // Joins the open unit: the write lock at once, or a read of the file's schema that takes the
  // read lock (the moment the file is read as of).
  void begin_on(File& file) const {
    if (unit == Unit::Reading) {
      file.connection->execute("BEGIN");
      file.connection->execute("SELECT count(*) FROM sqlite_schema");
    } else {
      file.connection->execute("BEGIN IMMEDIATE");
    }
    file.in_unit = true;
  }

  // Ends every walk on the statement, which the cursors on one table and index share.
  void end_walks_on(sqlite3_stmt* statement) {
    for (auto& [number, t] : tables) {
      if (t.cursor.walk && t.cursor.walk->statement() == statement) t.cursor.walk.reset();
    }
  }

  // After the first commit that fails, the files not yet committed are rolled back: what is
  // committed before it stays written, but no more of the unit is.
  void commit_files() {
    std::optional<Failure> first;
    for (auto& [path, file] : files) {
      const bool began = file->in_unit;
      file->in_unit = false;
      if (first) {
        file->connection->undo();
        continue;
      }
      try {
        if (file->connection->in_transaction())
          commit_or_undo(*file->connection);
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

TableStore::TableStore(const ConnectionOptions& options) : TableStore() {
  impl_->options = options;
}

TableStore::~TableStore() {
  close();
}

void TableStore::open_table(std::string_view file, std::string_view table, int number,
                            Layout layout, FileMode mode) {
  if (impl_->tables.contains(number))
    throw Failure("Table number " + std::to_string(number) + " is already open");
  check_name(table);
  if (layout.empty()) throw Failure("Record type without columns");
  RecordShape shape;
  for (const Column& column : layout) {
    check_name(column.name);
    shape.columns.push_back({std::string(column.name), column.width});
    shape.offsets.push_back(shape.size);
    shape.size += column.width;
  }
  const std::vector<ColumnDef>& columns = shape.columns;

  const std::string path = canonical_path(std::string(file));
  std::unique_ptr<File> new_file;
  File* target = nullptr;
  if (const auto found = impl_->files.find(path); found != impl_->files.end()) {
    target = found->second.get();
  } else {
    const ConnectionOptions options =
        impl_->options ? *impl_->options : program_connection_options();
    new_file = std::make_unique<File>(
        File{std::make_unique<Connection>(path, open_mode(mode), options), mode});
    target = new_file.get();
  }
  Connection& connection = *target->connection;
  // One reading for the whole open, unless a new file is to join an open unit of work (which
  // holds it then) or is a scratch file (whose page size is set before its first table).
  std::optional<SchemaReading> reading;
  if (!new_file || (impl_->unit == Unit::None && mode != FileMode::Scratch))
    reading.emplace(connection);
  bool joined = !new_file;
  const auto join = [&] {
    if (!joined) impl_->join(*new_file);
    joined = true;
  };
  std::optional<std::string> stored_name = stored_table_name(connection, table);
  if (new_file) impl_->set_up(*new_file);
  if (!reading) join();
  if (stored_name) {
    if (!reading) reading.emplace(connection);
    check_columns(connection, *stored_name, columns);
    check_row_ids(connection, *stored_name);
  } else {
    // The new table is a write of its own.
    reading.reset();
    join();
    if (mode == FileMode::ReadOnly)
      throw Failure(std::string(file) + " has no table " + std::string(table));
    impl_->check_writable(*target);
    check_name_is_free(connection, table, columns);
    connection.execute(store::create_table(table, columns));
    stored_name = std::string(table);
  }

  Table opened{.file = target,
               .name = *stored_name,
               .shape = shape,
               .select_record = StatementSlot(),
               .insert_record = StatementSlot(),
               .insert_rows = StatementSlot(),
               .delete_record = StatementSlot(),
               .updates = {},
               .cursor = {},
               .converted = std::vector<std::string>(columns.size()),
               .stored_values = {},
               .index_forms = {}};
  reading.reset();
  join();
  if (new_file) impl_->files.emplace(path, std::move(new_file));
  impl_->tables.emplace(number, std::move(opened));
}

// A unit still open is undone, never committed: what is kept is kept by a commit at the place
// that decides it (work_unit.h). Closing each connection then ends its transaction, if any.
void TableStore::close() {
  impl_->unit_changes();
  for (auto& [path, file] : impl_->files) {
    file->in_unit = false;
    file->connection->undo();
  }
  impl_->tables.clear();
  impl_->files.clear();
  impl_->unit = Unit::None;
}

void TableStore::set_current_index(int number, std::string_view index) {
  Table& t = impl_->table(number);
  check_name(index);
  const auto object_name = stored_index_name(t.connection(), t.name, index);
  if (!object_name) throw Failure("Index not found");
  t.cursor.walk.reset();
  t.cursor.index = CurrentIndex(read_index(t.connection(), t.name, t.shape.columns, *object_name));
  t.cursor.position.reset();
}

std::string TableStore::current_index_name(int number) {
  const Table& t = impl_->table(number);
  return t.cursor.index ? t.cursor.index->name : std::string();
}

void TableStore::seek_equal(int number, const std::vector<std::string>& keys) {
  Table& t = impl_->indexed_table(number);
  seek(t.cursor, t.scope(), keys, true);
}

void TableStore::seek_at_or_after(int number, const std::vector<std::string>& keys) {
  Table& t = impl_->indexed_table(number);
  seek(t.cursor, t.scope(), keys, false);
}

bool TableStore::at_end(int number) {
  return !impl_->table(number).cursor.position;
}

void TableStore::move_next(int number) {
  Table& t = impl_->indexed_table(number);
  if (!t.cursor.position) return;
  if (impl_->in_unit(t)
          ? walk_next(t.cursor, t.scope(),
                      [this](sqlite3_stmt* statement) { impl_->end_walks_on(statement); })
          : read_next(t.cursor, t.scope()))
    take_spare(t.cursor);
  else
    t.cursor.position.reset();
}

void TableStore::read_key(int number, const std::vector<std::string>& keys, std::string& records) {
  Table& t = impl_->indexed_table(number);
  read_key_records(*t.cursor.index, t.scope(), keys, records);
}

void TableStore::read_key_list(int number, const std::vector<std::string>& keys,
                               std::vector<std::string>& records) {
  Table& t = impl_->indexed_table(number);
  read_key_list_records(*t.cursor.index, t.scope(), keys, records);
}

void TableStore::retrieve(int number, std::span<char> record) {
  Table& t = impl_->table(number);
  check_record_size(t, record.size());
  if (!t.cursor.position) throw Failure("No current record");
  if (impl_->record_is_current(t)) {
    std::copy(t.cursor.position->record.begin(), t.cursor.position->record.end(), record.begin());
    return;
  }
  Query query(t.connection(), slot_made(t.select_record, [&] {
                return store::select_record(t.name, t.shape.columns);
              }));
  query.bind_int64(1, t.cursor.position->rowid);
  // Another program may have deleted the record since it became current.
  if (!query.next_row()) throw Failure("No current record");
  put_stored_record(record, t.shape, query, 0);
}

void TableStore::insert(int number, std::span<const char> record) {
  Table& t = impl_->table(number);
  check_record_size(t, record.size());
  impl_->written(*t.file);
  Query query(t.connection(), slot_made(t.insert_record, [&] {
                return store::insert_record(t.name, t.shape.columns);
              }));
  bind_record(query, t.shape, record, t.converted);
  query.next_row();
}

// SQLite reads the records' values where they stand, by one statement for up to
// kRowsPerInsert of them: no value is bound by itself, and the statement starts and ends once.
void TableStore::insert_records(int number, std::span<const char> records) {
  Table& t = impl_->table(number);
  if (t.shape.size == 0 || records.size() % t.shape.size != 0)
    throw Failure("Record size does not match the table");
  impl_->written(*t.file);
  if (t.shape.columns.size() > kRowListColumns) {
    for (; !records.empty(); records = records.subspan(t.shape.size))
      insert(number, records.first(t.shape.size));
    return;
  }
  const std::size_t columns = t.shape.columns.size();
  while (!records.empty()) {
    const auto part = records.first(std::min(records.size(), t.shape.size * kRowsPerInsert));
    const std::size_t values = part.size() / t.shape.size * columns;
    if (t.converted.size() < values) t.converted.resize(values);
    t.stored_values.resize(values);
    for (std::size_t row = 0; row * t.shape.size < part.size(); ++row) {
      stored_values_of(t.shape, part.subspan(row * t.shape.size, t.shape.size),
                       std::span(t.converted).subspan(row * columns, columns),
                       std::span(t.stored_values).subspan(row * columns, columns));
    }
    const RowList rows{.values = t.stored_values, .columns = columns};
    Query query(t.connection(), slot_made(t.insert_rows, [&] {
                  return store::insert_bound_rows(t.name, t.shape.columns);
                }));
    query.bind_rows(1, rows);
    query.next_row();
    records = records.subspan(part.size());
  }
}

// The updated record stays current, at its new place in the current index.
void TableStore::update(int number, std::span<const char> record) {
  Table& t = impl_->table(number);
  check_record_size(t, record.size());
  if (!t.cursor.position) throw Failure("No current record");
  // A record read within the unit is the stored one: only the fields that differ from it are
  // written, so SQLite leaves the indexes of the others alone.
  std::vector<bool> chosen(t.shape.columns.size(), true);
  if (impl_->record_is_current(t)) {
    for (std::size_t i = 0; i < t.shape.columns.size(); ++i)
      chosen[i] = t.shape.field(record, i) != t.shape.field(t.cursor.position->record, i);
    if (std::none_of(chosen.begin(), chosen.end(), [](bool c) { return c; })) return;
  }
  impl_->written(*t.file);
  {
    Query query(t.connection(), update_statement(t, chosen));
    const int bound = bind_record(query, t.shape, record, t.converted, &chosen);
    query.bind_int64(bound + 1, t.cursor.position->rowid);
    query.next_row();
    if (query.changes() == 0) throw Failure("No current record");
  }
  if (t.cursor.index) keys_after_update(t.cursor, t.scope(), record);
}

void TableStore::remove(int number) {
  Table& t = impl_->table(number);
  if (!t.cursor.position) throw Failure("No current record");
  impl_->written(*t.file);
  Query query(t.connection(),
              slot_made(t.delete_record, [&] { return store::delete_record(t.name); }));
  query.bind_int64(1, t.cursor.position->rowid);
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
  if (stored_index_name(t.connection(), t.name, name)) throw Failure("Index already exists");
  impl_->written(*t.file);
  impl_->indexes_changed(*t.file);
  t.connection().execute(
      store::create_index(t.name, store::index_object_name(t.name, name), unique, key_columns));
}

void TableStore::delete_index(int number, std::string_view name) {
  const Table& t = impl_->table(number);
  check_name(name);
  const auto object_name = stored_index_name(t.connection(), t.name, name);
  if (!object_name) throw Failure("Index not found");
  impl_->written(*t.file);
  impl_->indexes_changed(*t.file);
  t.connection().execute(store::drop_index(*object_name));
  // Every number open on this table loses the index if it was current there.
  for (auto& [other_number, other] : impl_->tables) {
    if (other.file == t.file && same_name(other.name, t.name) && other.cursor.index &&
        same_name(other.cursor.index->key.object_name, *object_name)) {
      other.cursor.index.reset();
      other.cursor.position.reset();
    }
  }
}

bool TableStore::has_index(int number, std::string_view name) {
  const Table& t = impl_->table(number);
  return is_valid_name(name) && stored_index_name(t.connection(), t.name, name).has_value();
}

std::optional<IndexForm> TableStore::index_form(int number, std::string_view name) {
  Table& t = impl_->table(number);
  if (!is_valid_name(name)) return std::nullopt;
  if (t.index_forms_stale) {
    t.index_forms = read_index_forms(t.connection(), t.name);
    t.index_forms_stale = false;
  }
  const std::string object_name = store::index_object_name(t.name, name);
  for (const auto& [stored, form] : t.index_forms) {
    if (same_name(stored, object_name)) return form;
  }
  return std::nullopt;
}

void TableStore::begin_work() {
  begin_unit(false);
}

void TableStore::begin_reading() {
  begin_unit(true);
}

void TableStore::begin_unit(bool reading) {
  const bool file_read =
      std::any_of(impl_->files.begin(), impl_->files.end(),
                  [](const auto& path_file) { return path_file.second->reading; });
  if (impl_->unit != Unit::None || file_read) throw Failure("A unit of work is already open");
  impl_->unit_changes();
  impl_->unit_changed_indexes = false;
  impl_->unit = reading ? Unit::Reading : Unit::Work;
  try {
    for (auto& [path, file] : impl_->files) impl_->begin_on(*file);
  } catch (const Failure&) {
    for (auto& [path, file] : impl_->files) {
      if (file->in_unit) file->connection->undo();
      file->in_unit = false;
    }
    impl_->unit = Unit::None;
    throw;
  }
}

void TableStore::commit_work() {
  if (impl_->unit == Unit::None) return;
  impl_->unit = Unit::None;
  impl_->unit_changes();
  try {
    impl_->commit_files();
  } catch (const Failure&) {
    impl_->unit_ended(false);
    throw;
  }
  impl_->unit_ended(true);
}

void TableStore::rollback_work() {
  if (impl_->unit == Unit::None) return;
  impl_->unit = Unit::None;
  impl_->unit_changes();
  impl_->unit_ended(false);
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

// Statements of a caller's own write only tables the store does not keep as records: the
// records read stay as stored (an update still writes only the fields that differ), and the
// walks on the file end, as at any write.
void TableStore::file_written(int number) {
  const File& file = *impl_->table(number).file;
  impl_->check_writable(file);
  impl_->end_walks(file);
}

void TableStore::begin_file_reading(int number) {
  File& file = *impl_->table(number).file;
  if (file.connection->in_transaction()) return;
  file.connection->execute("BEGIN");
  file.reading = true;
}

void TableStore::end_file_reading(int number) noexcept {
  File& file = *impl_->table(number).file;
  if (!file.reading) return;
  file.reading = false;
  file.connection->undo();
}

// A statement of a caller's own that writes the store's records: records read before with
// their position are read again before an update, as after any other write.
void TableStore::records_written(int number) {
  impl_->written(*impl_->table(number).file);
}

bool TableStore::file_in_unit(int number) {
  return impl_->in_unit(impl_->table(number));
}

}  // namespace kav::store
