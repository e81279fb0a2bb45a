// The SQL texts of the table store. Names in them have passed the name rule and are quoted;
// every value is a parameter (?1, ?2, ...). Row ids are named _rowid_, which no column name
// can shadow (a name starts with a letter).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kav::store {

struct ColumnDef {
  std::string name;
  std::size_t width;
};

// SQLite keeps one name space of indexes per file; the store's indexes are per table, so an
// index is stored as "<table>.<index>" (a name never holds a dot).
std::string index_object_name(std::string_view table, std::string_view index);
// The index's own name in an object name made by index_object_name.
std::string_view index_name_of(std::string_view object_name);

// An index as the key queries use it.
struct IndexKey {
  std::string table;
  std::string object_name;
  std::vector<std::string> columns;
  // Columns the key queries select after the key columns, so that the record found is read
  // with its position.
  std::vector<std::string> record_columns = {};
  // The index is on the sort key of its columns (kavkey("c1", "c2")), as the store makes
  // indexes; otherwise on the columns under the collation, as files made before have them.
  bool on_sort_keys = true;
};

// The number of key values a key query selects and a position keeps.
inline std::size_t key_values(const IndexKey& index) {
  return index.on_sort_keys ? 1 : index.columns.size();
}

// Each selects _rowid_, the key and the record columns of the first record in index order
// (equal keys in row id order). The key is the sort key of the key columns (one value, bound as
// one: ?1, and ?2 for the end of a range) on an index on sort keys, else the key columns (one
// value each: ?1..?n). The first record that:
// has the leading columns equal to the values (on sort keys: a key from ?1 to before ?2, the
// key of the values and its prefix end, or equal to ?1 when all values are given);
std::string seek_equal(const IndexKey& index, std::size_t values);
// The same without the limit of one row: every such record, in index order.
std::string all_equal(const IndexKey& index, std::size_t values);
// has the leading columns at or after the values;
std::string seek_at_or_after(const IndexKey& index, std::size_t values);
// has the key equal to the values and a row id after the next parameter;
std::string next_same_key(const IndexKey& index);
// has a key after the values.
// Moving on is these two searches: one row-value comparison that included the row id would
// make SQLite scan the whole index.
std::string next_larger_key(const IndexKey& index);
// The same two searches without the limit of one row: a walk steps through their rows in
// index order.
std::string rest_of_same_key(const IndexKey& index);
std::string rest_after_key(const IndexKey& index);

// On an index of one key column, the records of each value of the list ?1 (kavlist(?1),
// text_list.h): the value's place in the list, _rowid_ and the record columns. The list is the
// outer loop, so the rows of each value come together, in the index's order. On sort keys the
// list holds the values' keys, else their stored forms.
std::string key_list_records(const IndexKey& index);

// The sort key of the record with row id ?1 (on an index on sort keys).
std::string select_sort_key(const IndexKey& index);

// The columns of the record with row id ?1.
std::string select_record(std::string_view table, const std::vector<ColumnDef>& columns);
// A new record from ?1..?n.
std::string insert_record(std::string_view table, const std::vector<ColumnDef>& columns);
// New records, one a row of the rows bound to ?1 (kavrows, row_list.h), in their order.
std::string insert_bound_rows(std::string_view table, const std::vector<ColumnDef>& columns);
// The columns of row id ?n+1 set to ?1..?n.
std::string update_record(std::string_view table, const std::vector<ColumnDef>& columns);
// The record with row id ?1 deleted.
std::string delete_record(std::string_view table);

std::string create_table(std::string_view table, const std::vector<ColumnDef>& columns);
// An index on the sort keys of the columns.
std::string create_index(std::string_view table, std::string_view object_name, bool unique,
                         const std::vector<std::string>& columns);
std::string drop_index(std::string_view object_name);

}  // namespace kav::store
