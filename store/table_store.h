// The indexed table store: named tables of fixed-width text columns, one database file each,
// with named non-unique indexes. An adapter over SQLite; every failure is a kav::Failure with
// the store's message ("Index not found", "Invalid column", ...).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "store/connection_options.h"

namespace kav::store {

class Connection;

// How an index keys its records: on the sort key of its columns, as the store makes indexes,
// or on the columns under the collation, as files made before have them.
struct IndexForm {
  bool on_sort_keys = false;
  std::vector<std::string> columns;  // as stored
};

// How a database file is opened. Scratch files (the generator's new database, built under a
// temporary name and renamed into place) need no journal: a failed build is deleted. A
// read-only file must exist with the table, and nothing of it is ever written: for a program
// that only shows the files (the web view).
enum class FileMode { Durable, Scratch, ReadOnly };

class TableStore {
 public:
  // Every file opened waits for another program's lock as program_connection_options() says,
  // or as the options say.
  TableStore();
  explicit TableStore(const ConnectionOptions& options);
  ~TableStore();  // closes everything, undoing open work
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  // Opens a table under a small number (1, 2, ...). Creates the file and the table when
  // missing; an existing table must have every column of the layout as text at least as wide.
  void open_table(std::string_view file, std::string_view table, int number, Layout layout,
                  FileMode mode = FileMode::Durable);
  // Closes every table. Everything committed is on disk; a unit of work still open is undone,
  // never committed.
  void close();

  void set_current_index(int number, std::string_view index);
  // The current index's name as the index was created; empty when there is none.
  std::string current_index_name(int number);

  // Key values are code page 850 texts; fewer values than key columns match the leading
  // columns only, and a value longer than its column is cut to the column's width.
  void seek_equal(int number, const std::vector<std::string>& keys);
  void seek_at_or_after(int number, const std::vector<std::string>& keys);
  bool at_end(int number);
  void move_next(int number);
  // Appends every record whose leading key columns in the current index equal the values (as
  // many as key columns, or fewer) to `records` (laid end to end), in the order a seek and the
  // moves on while they match give them, by one search; the current record stays as it was.
  void read_key(int number, const std::vector<std::string>& keys, std::string& records);
  // For each of many values of the one key column of the current index, the records read_key
  // gives it, by one search of the whole list: records[i] gets those of keys[i].
  void read_key_list(int number, const std::vector<std::string>& keys,
                     std::vector<std::string>& records);

  // Records are the layout's fields laid end to end, code page 850, blank-filled.
  void retrieve(int number, std::span<char> record);
  // Inserting leaves the current record as it was; a new record after it in the current
  // index is met by move_next.
  void insert(int number, std::span<const char> record);
  // Inserts records laid end to end, as insert() does each, in fewer statements.
  void insert_records(int number, std::span<const char> records);
  // The updated record stays current at its new place in the current index: move_next goes on
  // from there.
  void update(int number, std::span<const char> record);
  // Deletes the current record. It stays current by its key and row id, so move_next goes on
  // after it; reading it fails.
  void remove(int number);

  void create_index(int number, std::string_view name, bool unique,
                    const std::vector<std::string_view>& columns);
  void delete_index(int number, std::string_view name);
  // Whether the table has an index of that name (names compare regardless of case).
  bool has_index(int number, std::string_view name);
  // The form of the table's index of that name; none when it has none, or one of a form the
  // store cannot search. Read at the first asking, and kept as this store creates and deletes
  // indexes and as a unit of work that changed them is undone.
  std::optional<IndexForm> index_form(int number, std::string_view name);

  // One unit of work over every open file: written at commit, or not at all. Work done
  // outside a unit is committed by each operation on its own. A scope holds a unit by
  // work_unit.h.
  void begin_work();
  void commit_work();
  // Undoes the open unit of work (a rebuild step that failed half-way).
  void rollback_work();
  // A unit that only reads: every open file is read as it stands now, under a lock that lets
  // other programs read too (and, on a file in WAL mode, write), until commit_work or
  // rollback_work ends it. A write within it fails.
  void begin_reading();

 private:
  friend class FileStatement;
  friend class FileFunction;
  friend class FileReading;
  void begin_unit(bool reading);
  // For statements of a caller's own (file_statement.h): the connection of the table's file,
  // the notices that such a statement writes to it (to tables of its own, or to the store's
  // records), and whether the unit is open there.
  Connection& file_connection(int number, std::source_location where);
  void file_written(int number);
  void records_written(int number);
  bool file_in_unit(int number);
  // For a reading of one file (file_reading.h).
  void begin_file_reading(int number);
  void end_file_reading(int number) noexcept;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kav::store
