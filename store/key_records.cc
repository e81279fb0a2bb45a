#include "store/key_records.h"

#include "common/byte_order.h"
#include "common/failure.h"
#include "store/sort_key.h"
#include "store/stored_field.h"

namespace kav::store {

namespace {

void append_record(std::string& records, const CursorScope& scope, const Query& row, int first) {
  const std::size_t start = records.size();
  records.resize(start + scope.shape.size);
  put_stored_record(std::span<char>(records).subspan(start, scope.shape.size), scope.shape, row,
                    first);
}

}  // namespace

void read_key_records(CurrentIndex& index, const CursorScope& scope,
                      const std::vector<std::string>& keys, std::string& records) {
  const std::vector<std::string> values = seek_values(index, keys, true);
  Query search(scope.connection, index.all_equal[keys.size()]);
  for (std::size_t i = 0; i < values.size(); ++i)
    search.bind_text_in_place(static_cast<int>(i + 1), values[i]);
  // After the row id and the key.
  const int first = 1 + static_cast<int>(key_values(index.key));
  while (search.next_row()) append_record(records, scope, search, first);
}

void read_key_list_records(CurrentIndex& index, const CursorScope& scope,
                           const std::vector<std::string>& keys,
                           std::vector<std::string>& records) {
  if (index.key.columns.size() != 1) throw Failure("A list of keys needs an index of one column");
  // The values in the index's order, so that the search moves through the index and the table
  // from one end towards the other rather than back and forth; each found row goes to its
  // value's place in the list.
  std::vector<std::string> values, sort_keys;
  values.reserve(keys.size());
  sort_keys.reserve(keys.size());
  for (const auto& key : keys) {
    values.push_back(stored_key_value(index, 0, key));
    sort_keys.push_back(sort_key_of_stored(values.back()));
  }
  const std::vector<std::size_t> order = byte_order(sort_keys);
  std::vector<std::string>& searched = index.key.on_sort_keys ? sort_keys : values;
  std::vector<std::string> list;
  list.reserve(order.size());
  for (const std::size_t place : order) list.push_back(std::move(searched[place]));
  records.assign(keys.size(), std::string());
  std::vector<std::int64_t> last_row(keys.size(), 0);
  Query search(scope.connection, index.key_list);
  search.bind_list(1, list);
  while (search.next_row()) {
    const auto at = static_cast<std::size_t>(search.integer(0));
    if (at >= order.size()) throw Failure("A key list search gave a key not asked for");
    const std::size_t place = order[at];
    const std::int64_t row = search.integer(1);
    // The plan keeps each value's rows in the index's order; a plan that did not would give
    // them in another order than read_key_records, which is refused rather than passed on.
    if (!records[place].empty() && row <= last_row[place])
      throw Failure("A key list search gave rows out of order");
    last_row[place] = row;
    append_record(records[place], scope, search, 2);
  }
}

}  // namespace kav::store
