#include "tools/salvage.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <utility>

#include "common/failure.h"
#include "store/store_names.h"
#include "tools/btree_parts.h"
#include "tools/file_pages.h"

namespace kav::tools {

namespace {

using store::Connection;
using store::Query;
using store::quote_name;

constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + quote_name(name);
  return text;
}

// The name by which the table's row id is reached, one that no column shadows.
std::optional<std::string> row_id_name(const TablePlan& table) {
  for (const char* name : {"_rowid_", "rowid", "oid"}) {
    const bool shadowed =
        std::any_of(table.columns.begin(), table.columns.end(),
                    [&](const std::string& column) { return store::same_name(column, name); });
    if (!shadowed) return name;
  }
  return std::nullopt;
}

// Reads and lookups of one range of row ids, once its reads from both ends have stopped at
// damage: enough to look up every row id of a damaged leaf of close row ids, and bounded, so
// that row ids far apart or a range no read can pass cost no more.
constexpr int kReadsPerRange = 512;

// The row ids an index lists, and whether it could be read to its end.
struct IndexedIds {
  std::set<std::int64_t> ids;
  bool complete = false;
};

IndexedIds indexed_ids(Connection& from, const std::string& table, const std::string& row_id,
                       const std::string& index, std::int64_t& reads) {
  IndexedIds result;
  ++reads;
  try {
    Query query(from, "SELECT " + row_id + " FROM main." + quote_name(table) + " INDEXED BY " +
                          quote_name(index));
    while (query.next_row()) result.ids.insert(query.integer(0));
    result.complete = true;
  } catch (const Failure&) {
    result.complete = false;
  }
  return result;
}

std::vector<std::string> index_names(Connection& from, const std::string& table) {
  std::vector<std::string> names;
  try {
    Query query(from, "SELECT name FROM pragma_index_list(?1, 'main')");
    query.bind_text(1, table);
    while (query.next_row()) names.emplace_back(query.text(0));
  } catch (const Failure&) {
    // No index can be read: only the table itself is walked.
  }
  return names;
}

// The table's root page in the file; 0 when the schema does not tell it.
std::uint32_t root_page(Connection& from, const std::string& table) {
  try {
    Query root(from, "SELECT rootpage FROM main.sqlite_schema WHERE type = 'table' AND name = ?1");
    root.bind_text(1, table);
    if (root.next_row() && root.integer(0) > 0 &&
        root.integer(0) <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(root.integer(0));
  } catch (const Failure&) {
    // The schema was read before; a table it no longer lists is read as one part.
  }
  return 0;
}

// The insert of rows read from the damaged file into the fresh one, prepared once. A row the
// fresh table refuses (a damaged page can hold a value no constraint or column type allows) is
// lost like an unreadable one. Any other failure of the write (a full disk, an I/O error) ends
// the salvage: a copy without the rows it could not write must never replace the file.
class RowInsert {
 public:
  explicit RowInsert(std::string sql = {}) : slot_(std::move(sql)) {}

  // Binds the row's columns in order and inserts them; the rows the insert changed, 0 when the
  // row was refused.
  int insert(Connection& to, const Query& row) {
    sqlite3_stmt* insert = slot_.get(to, std::source_location::current());
    sqlite3_reset(insert);
    const int count = sqlite3_column_count(row.statement());
    for (int i = 0; i < count; ++i)
      sqlite3_bind_value(insert, i + 1, sqlite3_column_value(row.statement(), i));
    const int rc = sqlite3_step(insert);
    const int primary = rc & 0xff;
    const bool refused = primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH;
    if (rc != SQLITE_DONE && !refused) {
      failed_ = true;
      const std::string message = store::sqlite_failure_message(rc, to.get());
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
      throw Failure("the fresh copy cannot be written (" + message + "); it is left as it was");
    }
    const int changed = rc == SQLITE_DONE ? sqlite3_changes(to.get()) : 0;
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    return changed;
  }

  // Whether an insert failed: the failure goes past the handlers of read damage.
  bool failed() const { return failed_; }

 private:
  store::StatementSlot slot_;
  bool failed_ = false;
};

// The copy of one table with row ids, reading the damaged file in every way that still works.
class RowIdCopy {
 public:
  RowIdCopy(Connection& from, Connection& to, const PageSource& pages, const TablePlan& table,
            const std::string& row_id)
      : from_(from), to_(to) {
    const std::string select =
        "SELECT " + row_id + ", " + joined(table.columns) + " FROM main." + quote_name(table.name);
    upward_ = select + " WHERE " + row_id + " BETWEEN ?1 AND ?2 ORDER BY " + row_id;
    downward_ = select + " WHERE " + row_id + " BETWEEN ?1 AND ?2 ORDER BY " + row_id + " DESC";
    single_ = select + " WHERE " + row_id + " = ?1";
    std::string values = "?1";
    for (std::size_t i = 0; i < table.columns.size(); ++i) values += ", ?" + std::to_string(i + 2);
    insert_ = RowInsert("INSERT INTO main." + quote_name(table.name) + " (" + row_id + ", " +
                        joined(table.columns) + ") VALUES (" + values + ")");
    result_.table = table.name;
    const std::uint32_t root = root_page(from, table.name);
    ranges_ = root > 0 ? leaf_ranges(pages, root) : std::vector<RowIdRange>{{kLowest, kHighest}};
    for (const auto& index : index_names(from, table.name)) {
      auto ids = indexed_ids(from, table.name, row_id, index, result_.reads);
      if (ids.complete) {
        known_.insert(ids.ids.begin(), ids.ids.end());
        counted_ = true;
      }
      listed_.insert(ids.ids.begin(), ids.ids.end());
    }
  }

  TableSalvage run(SalvageProgress* progress) {
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
      budget_ = kReadsPerRange;
      copy_range(ranges_[i].low, ranges_[i].high);
      if (progress)
        progress->advanced(result_.table, i + 1, ranges_.size(),
                           static_cast<std::int64_t>(copied_.size()));
    }
    for (const std::int64_t id : listed_) {
      if (!copied_.contains(id)) copy_single(id);
    }
    result_.kept = static_cast<std::int64_t>(copied_.size());
    if (!counted_) {
      result_.lost = result_.damaged ? -1 : 0;
    } else {
      result_.lost = static_cast<std::int64_t>(std::count_if(
          known_.begin(), known_.end(), [&](std::int64_t id) { return !copied_.contains(id); }));
    }
    return result_;
  }

 private:
  // How far a read in one direction got: the last row id it copied, and whether it reached
  // the end of its range.
  struct Reach {
    std::optional<std::int64_t> last;
    bool complete = false;
  };

  Reach read(const std::string& sql, std::int64_t low, std::int64_t high) {
    Reach reach;
    ++result_.reads;
    --budget_;
    try {
      Query query(from_, sql);
      query.bind_int64(1, low);
      query.bind_int64(2, high);
      while (query.next_row()) {
        copy_row(query);
        reach.last = query.integer(0);
      }
      reach.complete = true;
    } catch (const Failure&) {
      if (insert_.failed()) throw;
      result_.damaged = true;
    }
    return reach;
  }

  // Every readable row with a row id from low to high, within the range's reads. Each read
  // covers row ids no other read of the salvage covers, so no row is read twice.
  void copy_range(std::int64_t low, std::int64_t high) {
    const Reach up = read(upward_, low, high);
    if (up.complete) return;
    if (up.last) {
      if (*up.last == high) return;
      low = *up.last + 1;
    }
    const Reach down = read(downward_, low, high);
    if (down.complete) return;
    if (down.last) {
      if (*down.last == low) return;
      high = *down.last - 1;
    }
    // Ends no read reached are bounded by the row ids known to exist.
    if (low == kLowest) low = std::min<std::int64_t>(1, smallest_known());
    if (high == kHighest) high = largest_known() + kReadsPerRange;
    if (low > high || budget_ <= 0) return;
    const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    if (span < static_cast<std::uint64_t>(budget_)) {
      for (std::uint64_t step = 0; step <= span; ++step)
        copy_single(static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + step));
      return;
    }
    const std::int64_t middle = low + static_cast<std::int64_t>(span / 2);
    copy_range(low, middle);
    if (budget_ > 0) copy_range(middle + 1, high);
  }

  std::int64_t smallest_known() const {
    std::int64_t smallest = kHighest;
    if (!copied_.empty()) smallest = *copied_.begin();
    if (!listed_.empty()) smallest = std::min(smallest, *listed_.begin());
    return smallest == kHighest ? 1 : smallest;
  }

  std::int64_t largest_known() const {
    std::int64_t largest = 0;
    if (!copied_.empty()) largest = *copied_.rbegin();
    if (!listed_.empty()) largest = std::max(largest, *listed_.rbegin());
    return std::min(largest, kHighest - static_cast<std::int64_t>(kReadsPerRange));
  }

  void copy_single(std::int64_t id) {
    if (copied_.contains(id)) return;
    ++result_.reads;
    --budget_;
    try {
      Query query(from_, single_);
      query.bind_int64(1, id);
      if (query.next_row()) copy_row(query);
    } catch (const Failure&) {
      if (insert_.failed()) throw;
      result_.damaged = true;
    }
  }

  void copy_row(const Query& row) {
    const std::int64_t id = row.integer(0);
    if (copied_.contains(id)) return;
    if (insert_.insert(to_, row) > 0) copied_.insert(id);
  }

  Connection& from_;
  Connection& to_;
  std::string upward_, downward_, single_;
  RowInsert insert_;
  std::vector<RowIdRange> ranges_;
  std::set<std::int64_t> listed_;  // row ids any index lists
  std::set<std::int64_t> known_;   // row ids an index read to its end lists
  bool counted_ = false;
  std::set<std::int64_t> copied_;
  int budget_ = 0;  // reads left to the range being copied
  TableSalvage result_;
};

// A key as a text of its own, to tell the rows already copied.
std::string key_text(sqlite3_stmt* row, const std::vector<int>& columns) {
  std::string text;
  for (const int column : columns) {
    const int type = sqlite3_column_type(row, column);
    text += static_cast<char>(type);
    if (type == SQLITE_INTEGER) {
      text += std::to_string(sqlite3_column_int64(row, column));
    } else if (type == SQLITE_FLOAT) {
      text += std::to_string(std::bit_cast<std::uint64_t>(sqlite3_column_double(row, column)));
    } else if (type != SQLITE_NULL) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
      const int size = sqlite3_column_bytes(row, column);
      text += std::to_string(size) + ":";
      if (bytes != nullptr) text.append(bytes, static_cast<std::size_t>(size));
    }
    text += '|';
  }
  return text;
}

// The copy of one table without row ids: read in key order between the keys that divide its
// pages (btree_parts.h), each part from both ends; when a read stops at damage, every key an
// index of the table lists is looked up too, so that what lies between two damaged places is
// kept as far as an index still lists it, and an index read to its end counts what was lost.
class KeyCopy {
 public:
  KeyCopy(Connection& from, Connection& to, const PageSource& pages, const TablePlan& table)
      : from_(from), to_(to), table_(table) {
    std::string values;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      values += (i > 0 ? ", ?" : "?") + std::to_string(i + 1);
    // A row the table refuses is counted; a row of a key already copied is not read again.
    insert_ = RowInsert("INSERT OR IGNORE INTO main." + quote_name(table.name) + " (" +
                        joined(table.columns) + ") VALUES (" + values + ")");
    select_ = "SELECT " + joined(table.columns) + " FROM main." + quote_name(table.name);
    for (const auto& key : table.key) {
      const auto at = std::find(table.columns.begin(), table.columns.end(), key);
      key_columns_.push_back(static_cast<int>(at - table.columns.begin()));
    }
    result_.table = table.name;
    result_.lost = -1;
    const std::uint32_t root = root_page(from, table.name);
    if (root > 0) dividers_ = key_dividers(pages, root, table.key.size());
  }

  TableSalvage run(SalvageProgress* progress) {
    const auto indexes = index_names(from_, table_.name);
    const std::uint64_t parts = dividers_.size() + 1 + indexes.size();
    for (std::size_t part = 0; part <= dividers_.size(); ++part) {
      const KeyRecord* low = part > 0 ? &dividers_[part - 1] : nullptr;
      const KeyRecord* high = part < dividers_.size() ? &dividers_[part] : nullptr;
      if (!read(low, high, " ASC")) read(low, high, " DESC");
      if (progress) progress->advanced(table_.name, part + 1, parts, result_.kept);
    }
    if (!result_.damaged) {
      result_.lost = refused_;
      return result_;
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      look_up_listed_keys(indexes[i]);
      if (progress) progress->advanced(table_.name, dividers_.size() + 2 + i, parts, result_.kept);
    }
    return result_;
  }

 private:
  // The rows from the key `low` on (from the first when none) up to before `high` (to the last
  // when none), in the order; whether the read reached its end. A read that meets a row
  // already copied stops there: parts never overlap on a sound page.
  bool read(const KeyRecord* low, const KeyRecord* high, const char* order) {
    const auto count = table_.key.size();
    std::string row_value = "(" + joined(table_.key) + ")";
    auto parameters = [&](std::size_t first) {
      std::string list;
      for (std::size_t i = 0; i < count; ++i)
        list += (i > 0 ? ", ?" : "(?") + std::to_string(first + i);
      return list + ")";
    };
    std::string sql = select_;
    if (low) sql += " WHERE " + row_value + " >= " + parameters(1);
    if (high) sql += (low ? " AND " : " WHERE ") + row_value + " < " + parameters(count + 1);
    for (std::size_t i = 0; i < count; ++i)
      sql += (i > 0 ? ", " : " ORDER BY ") + quote_name(table_.key[i]) + order;
    ++result_.reads;
    try {
      Query query(from_, sql);
      if (low) bind_key(query.statement(), 1, *low);
      if (high) bind_key(query.statement(), static_cast<int>(count + 1), *high);
      while (query.next_row())
        if (!copy_row(query)) return true;
      return true;
    } catch (const Failure&) {
      if (insert_.failed()) throw;
      result_.damaged = true;
      return false;
    }
  }

  void look_up_listed_keys(const std::string& index) {
    std::string lookup = select_;
    for (std::size_t i = 0; i < table_.key.size(); ++i)
      lookup += (i > 0 ? " AND " : " WHERE ") + quote_name(table_.key[i]) + " = ?" +
                std::to_string(i + 1);
    ++result_.reads;
    try {
      Query keys(from_, "SELECT " + joined(table_.key) + " FROM main." + quote_name(table_.name) +
                            " INDEXED BY " + quote_name(index));
      std::vector<int> positions;
      for (std::size_t i = 0; i < table_.key.size(); ++i) positions.push_back(static_cast<int>(i));
      std::int64_t listed = 0;
      while (keys.next_row()) {
        ++listed;
        if (copied_.contains(key_text(keys.statement(), positions))) continue;
        ++result_.reads;
        try {
          Query row(from_, lookup);
          for (std::size_t i = 0; i < table_.key.size(); ++i)
            sqlite3_bind_value(row.statement(), static_cast<int>(i + 1),
                               sqlite3_column_value(keys.statement(), static_cast<int>(i)));
          while (row.next_row()) copy_row(row);
        } catch (const Failure&) {
          if (insert_.failed()) throw;
        }
      }
      // An index read to its end lists every row of the table once.
      result_.lost = std::max<std::int64_t>(0, listed - result_.kept);
    } catch (const Failure&) {
      if (insert_.failed()) throw;
    }
  }

  // Copies the row unless its key was met before; false when it was.
  bool copy_row(const Query& row) {
    std::string key = key_text(row.statement(), key_columns_);
    if (copied_.contains(key)) return false;
    const int changed = insert_.insert(to_, row);
    result_.kept += changed;
    if (changed == 0) ++refused_;
    copied_.insert(std::move(key));
    return true;
  }

  Connection& from_;
  Connection& to_;
  const TablePlan& table_;
  RowInsert insert_;
  std::string select_;
  std::vector<int> key_columns_;  // where the key's columns stand among the table's
  std::vector<KeyRecord> dividers_;
  std::set<std::string> copied_;  // the keys of the rows met, kept or refused
  std::int64_t refused_ = 0;
  TableSalvage result_;
};

void copy_settings(Connection& from, Connection& to) {
  for (const char* setting : {"user_version", "application_id"}) {
    Query query(from, std::string("PRAGMA main.") + setting);
    if (query.next_row())
      to.execute(std::string("PRAGMA main.") + setting + " = " + std::to_string(query.integer(0)));
  }
}

// The counters of AUTOINCREMENT tables, which may stand above every row id kept.
void copy_sequences(Connection& from, Connection& to) {
  try {
    Query counters(from, "SELECT name, seq FROM main.sqlite_sequence");
    while (counters.next_row()) {
      Query update(to, "UPDATE main.sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
      update.bind_text(1, counters.text(0));
      update.bind_int64(2, counters.integer(1));
      update.next_row();
    }
  } catch (const Failure&) {
    // No counters, or none that can be read: those the copied rows give stay.
  }
}

}  // namespace

Salvage salvage_rows(Connection& from, Connection& to, SalvageProgress* progress) {
  SchemaPlan plan = plan_schema(from);
  Salvage salvage;
  salvage.left_out = std::move(plan.left_out);
  copy_settings(from, to);
  const FilePages pages(from);
  to.execute("BEGIN");
  for (const auto& table : plan.tables) to.execute(table.create);
  for (const auto& table : plan.tables) {
    const auto row_id = table.with_row_ids ? row_id_name(table) : std::nullopt;
    if (row_id)
      salvage.tables.push_back(RowIdCopy(from, to, pages, table, *row_id).run(progress));
    else
      salvage.tables.push_back(KeyCopy(from, to, pages, table).run(progress));
    if (progress) progress->finished();
  }
  copy_sequences(from, to);
  for (const auto& index : plan.indexes) to.execute(index);
  to.execute("COMMIT");
  return salvage;
}

}  // namespace kav::tools
