#include "tools/leaf_ranges.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace kav::tools {

namespace {

// The page header of an interior page of a table's b-tree, and where it starts: after the
// file's header on page 1.
constexpr unsigned char kInteriorTable = 0x05;
constexpr std::uint32_t kInteriorHeader = 12;
constexpr std::uint32_t kFileHeader = 100;
// SQLite refuses deeper trees as damaged.
constexpr int kMaxDepth = 20;

std::uint32_t big_endian(const std::string& bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = 0; i < length; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// SQLite's variable-length integer at `at`: seven bits a byte, the ninth byte whole.
std::optional<std::int64_t> varint(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at + static_cast<std::size_t>(i) >= bytes.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    if (i == 8) return static_cast<std::int64_t>((value << 8) | byte);
    value = (value << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

struct Child {
  std::uint32_t page;
  std::int64_t key;  // the largest row id below it
};

// The children of an interior page with their dividing keys, the right-most child last with
// `high` as its key; nothing when the page is no sound interior page whose keys rise within
// [low, high].
std::optional<std::vector<Child>> children(const std::string& page, std::uint32_t header,
                                           std::int64_t low, std::int64_t high) {
  if (page.size() < header + kInteriorHeader ||
      static_cast<unsigned char>(page[header]) != kInteriorTable)
    return std::nullopt;
  const std::uint32_t cells = big_endian(page, header + 3, 2);
  if (header + kInteriorHeader + 2 * static_cast<std::size_t>(cells) > page.size())
    return std::nullopt;
  std::vector<Child> result;
  std::optional<std::int64_t> previous;
  for (std::uint32_t i = 0; i < cells; ++i) {
    const std::uint32_t cell = big_endian(page, header + kInteriorHeader + 2 * i, 2);
    if (cell + 4 >= page.size()) return std::nullopt;
    const auto key = varint(page, cell + 4);
    if (!key || *key < low || *key > high || (previous && *key <= *previous)) return std::nullopt;
    result.push_back({big_endian(page, cell, 4), *key});
    previous = key;
  }
  result.push_back({big_endian(page, header + 8, 4), high});
  return result;
}

class Walk {
 public:
  explicit Walk(const FilePages& pages)
      : pages_(pages), visited_(static_cast<std::size_t>(pages.page_count()) + 1, false) {}

  void visit(std::uint32_t page, std::int64_t low, std::int64_t high, int depth) {
    const std::uint32_t header = page == 1 ? kFileHeader : 0;
    std::optional<std::vector<Child>> below;
    if (depth <= kMaxDepth && page <= pages_.page_count() && !visited_[page]) {
      visited_[page] = true;
      const std::string start = pages_.read(page, header, 1);
      if (!start.empty() && static_cast<unsigned char>(start[0]) == kInteriorTable)
        below = children(pages_.read(page, 0, pages_.usable_size()), header, low, high);
    }
    if (!below) {
      ranges_.push_back({low, high});
      return;
    }
    std::int64_t from = low;
    for (const Child& child : *below) {
      visit(child.page, from, child.key, depth + 1);
      if (child.key == high) return;
      from = child.key + 1;
    }
  }

  std::vector<RowIdRange> ranges() && { return std::move(ranges_); }

 private:
  const FilePages& pages_;
  std::vector<bool> visited_;
  std::vector<RowIdRange> ranges_;
};

}  // namespace

std::vector<RowIdRange> leaf_ranges(const FilePages& pages, std::uint32_t root) {
  Walk walk(pages);
  walk.visit(root, std::numeric_limits<std::int64_t>::min(),
             std::numeric_limits<std::int64_t>::max(), 0);
  return std::move(walk).ranges();
}

}  // namespace kav::tools
