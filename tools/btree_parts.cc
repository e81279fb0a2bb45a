#include "tools/btree_parts.h"

#include <bit>
#include <limits>
#include <optional>
#include <utility>

namespace kav::tools {

namespace {

// The page types of interior pages, and where the page header starts: after the file's header
// on page 1.
constexpr unsigned char kInteriorTable = 0x05;
constexpr unsigned char kInteriorIndex = 0x02;
constexpr std::uint32_t kInteriorHeader = 12;
constexpr std::uint32_t kFileHeader = 100;
// The deepest level below the root: SQLite refuses trees of more than 20 levels as damaged.
constexpr int kMaxDepth = 19;

std::uint64_t big_endian(const std::string& bytes, std::size_t at, std::size_t length) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// SQLite's variable-length integer at `at` and the bytes it takes: seven bits a byte, the
// ninth byte whole.
std::optional<std::pair<std::int64_t, std::size_t>> varint(const std::string& bytes,
                                                           std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 9 && at + i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + i]);
    if (i == 8) return std::pair{static_cast<std::int64_t>((value << 8) | byte), i + 1};
    value = (value << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) return std::pair{static_cast<std::int64_t>(value), i + 1};
  }
  return std::nullopt;
}

// An interior page of the expected type: its cells' offsets and its right-most child.
struct Interior {
  std::string page;
  std::vector<std::uint32_t> cells;
  std::uint32_t right = 0;
};

// The pages of one b-tree, each read at most once and none deeper than SQLite allows.
class TreePages {
 public:
  explicit TreePages(const PageSource& pages)
      : pages_(pages), visited_(static_cast<std::size_t>(pages.page_count()) + 1, false) {}

  // The page as an interior page of the type; nothing when it is not one, has been met
  // before, or lies too deep.
  std::optional<Interior> interior(std::uint32_t number, unsigned char type, int depth) {
    if (depth > kMaxDepth || number == 0 || number > pages_.page_count() || visited_[number])
      return std::nullopt;
    visited_[number] = true;
    const std::uint32_t header = number == 1 ? kFileHeader : 0;
    const std::string start = pages_.read(number, header, 1);
    if (start.empty() || static_cast<unsigned char>(start[0]) != type) return std::nullopt;
    Interior result{pages_.read(number, 0, pages_.usable_size()), {}, 0};
    const std::string& page = result.page;
    if (page.size() < header + kInteriorHeader) return std::nullopt;
    const auto count = static_cast<std::size_t>(big_endian(page, header + 3, 2));
    if (header + kInteriorHeader + 2 * count > page.size()) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      const auto cell =
          static_cast<std::uint32_t>(big_endian(page, header + kInteriorHeader + 2 * i, 2));
      if (cell + 4 >= page.size()) return std::nullopt;
      result.cells.push_back(cell);
    }
    result.right = static_cast<std::uint32_t>(big_endian(page, header + 8, 4));
    return result;
  }

  std::uint32_t usable_size() const { return pages_.usable_size(); }

 private:
  const PageSource& pages_;
  std::vector<bool> visited_;
};

std::uint32_t child_of(const Interior& interior, std::uint32_t cell) {
  return static_cast<std::uint32_t>(big_endian(interior.page, cell, 4));
}

class RangeWalk {
 public:
  explicit RangeWalk(const PageSource& pages) : tree_(pages) {}

  void visit(std::uint32_t number, std::int64_t low, std::int64_t high, int depth) {
    const auto interior = tree_.interior(number, kInteriorTable, depth);
    std::vector<std::pair<std::uint32_t, std::int64_t>> children;
    if (interior) children = keyed_children(*interior, low, high);
    if (children.empty()) {
      ranges_.push_back({low, high});
      return;
    }
    std::int64_t from = low;
    for (const auto& [child, key] : children) {
      visit(child, from, key, depth + 1);
      if (key == high) return;
      from = key + 1;
    }
  }

  std::vector<RowIdRange> ranges() && { return std::move(ranges_); }

 private:
  // Each child with the largest row id below it, the right-most with `high`; none when the
  // keys do not rise within [low, high].
  static std::vector<std::pair<std::uint32_t, std::int64_t>> keyed_children(
      const Interior& interior, std::int64_t low, std::int64_t high) {
    std::vector<std::pair<std::uint32_t, std::int64_t>> children;
    std::optional<std::int64_t> previous;
    for (const std::uint32_t cell : interior.cells) {
      const auto key = varint(interior.page, cell + 4);
      if (!key || key->first < low || key->first > high || (previous && key->first <= *previous))
        return {};
      children.emplace_back(child_of(interior, cell), key->first);
      previous = key->first;
    }
    children.emplace_back(interior.right, high);
    return children;
  }

  TreePages tree_;
  std::vector<RowIdRange> ranges_;
};

// The first `columns` values of a record; nothing when it does not hold that many readable
// values.
std::optional<KeyRecord> key_of(const std::string& record, std::size_t columns) {
  const auto header = varint(record, 0);
  if (!header || header->first < 0 || static_cast<std::uint64_t>(header->first) > record.size())
    return std::nullopt;
  const auto header_end = static_cast<std::size_t>(header->first);
  std::size_t type_at = header->second;
  std::size_t body = header_end;
  KeyRecord key;
  while (key.size() < columns) {
    if (type_at >= header_end) return std::nullopt;
    const auto type = varint(record, type_at);
    if (!type || type->first < 0 || type->first == 10 || type->first == 11) return std::nullopt;
    type_at += type->second;
    const std::int64_t serial = type->first;
    constexpr std::size_t kIntegerSizes[] = {0, 1, 2, 3, 4, 6, 8, 8};
    const std::size_t size = serial >= 12  ? static_cast<std::size_t>((serial - 12) / 2)
                             : serial <= 7 ? kIntegerSizes[serial]
                                           : 0;
    if (body + size > record.size()) return std::nullopt;
    KeyValue value;
    if (serial >= 1 && serial <= 6) {
      value.kind = KeyValue::Kind::Integer;
      const unsigned shift = static_cast<unsigned>(64 - 8 * size);
      // Sign-extended from the stored width.
      value.integer = static_cast<std::int64_t>(big_endian(record, body, size) << shift) >> shift;
    } else if (serial == 7) {
      value.kind = KeyValue::Kind::Real;
      value.real = std::bit_cast<double>(big_endian(record, body, 8));
    } else if (serial == 8 || serial == 9) {
      value.kind = KeyValue::Kind::Integer;
      value.integer = serial - 8;
    } else if (serial >= 12) {
      value.kind = serial % 2 == 0 ? KeyValue::Kind::Blob : KeyValue::Kind::Text;
      value.bytes = record.substr(body, size);
    }
    body += size;
    key.push_back(std::move(value));
  }
  return key;
}

class DividerWalk {
 public:
  DividerWalk(const PageSource& pages, std::size_t columns)
      : tree_(pages),
        columns_(columns),
        // The most of an entry an interior page of an index holds; the rest overflows.
        local_((static_cast<std::int64_t>(pages.usable_size()) - 12) * 64 / 255 - 23) {}

  void visit(std::uint32_t number, int depth) {
    const auto interior = tree_.interior(number, kInteriorIndex, depth);
    if (!interior) return;
    for (const std::uint32_t cell : interior->cells) {
      visit(child_of(*interior, cell), depth + 1);
      const auto size = varint(interior->page, cell + 4);
      if (!size || size->first < 0 || size->first > local_) continue;
      const std::size_t start = cell + 4 + size->second;
      if (start + static_cast<std::size_t>(size->first) > interior->page.size()) continue;
      auto key =
          key_of(interior->page.substr(start, static_cast<std::size_t>(size->first)), columns_);
      if (key) dividers_.push_back(std::move(*key));
    }
    visit(interior->right, depth + 1);
  }

  std::vector<KeyRecord> dividers() && { return std::move(dividers_); }

 private:
  TreePages tree_;
  std::size_t columns_;
  std::int64_t local_;
  std::vector<KeyRecord> dividers_;
};

}  // namespace

std::vector<RowIdRange> leaf_ranges(const PageSource& pages, std::uint32_t root) {
  RangeWalk walk(pages);
  walk.visit(root, std::numeric_limits<std::int64_t>::min(),
             std::numeric_limits<std::int64_t>::max(), 0);
  return std::move(walk).ranges();
}

std::vector<KeyRecord> key_dividers(const PageSource& pages, std::uint32_t root,
                                    std::size_t columns) {
  DividerWalk walk(pages, columns);
  walk.visit(root, 0);
  return std::move(walk).dividers();
}

void bind_key(sqlite3_stmt* statement, int first, const KeyRecord& key) {
  int number = first;
  for (const KeyValue& value : key) {
    switch (value.kind) {
      case KeyValue::Kind::Null:
        sqlite3_bind_null(statement, number);
        break;
      case KeyValue::Kind::Integer:
        sqlite3_bind_int64(statement, number, value.integer);
        break;
      case KeyValue::Kind::Real:
        sqlite3_bind_double(statement, number, value.real);
        break;
      case KeyValue::Kind::Text:
        sqlite3_bind_text(statement, number, value.bytes.data(),
                          static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
        break;
      case KeyValue::Kind::Blob:
        sqlite3_bind_blob(statement, number, value.bytes.data(),
                          static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    ++number;
  }
}

}  // namespace kav::tools
