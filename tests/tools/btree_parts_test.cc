// The walks over the interior pages of a b-tree, on pages made by hand: the row-id ranges of a
// table's leaves cover every row id once, in order, whatever the pages hold (a page met twice,
// keys out of order, a child beyond the file, a cell beyond its page); the keys that divide a
// table without row ids come in the tree's order, sign and text as stored, an entry that
// overflows its page left out.
#include "tools/btree_parts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using kav::tools::KeyRecord;
using kav::tools::KeyValue;
using kav::tools::RowIdRange;

constexpr std::uint32_t kPageSize = 512;
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();

// Pages of the test's own, numbered from 1; a page not made reads as zeros.
class MemoryPages : public kav::tools::PageSource {
 public:
  explicit MemoryPages(std::uint32_t count) : count_(count) {}
  void set(std::uint32_t page, std::string bytes) {
    bytes.resize(kPageSize, '\0');
    pages_[page] = bytes;
  }
  std::uint32_t page_count() const override { return count_; }
  std::uint32_t usable_size() const override { return kPageSize; }
  std::string read(std::uint32_t page, std::uint32_t offset, std::uint32_t length) const override {
    if (page == 0 || page > count_ || offset >= kPageSize) return {};
    const auto found = pages_.find(page);
    const std::string bytes = found == pages_.end() ? std::string(kPageSize, '\0') : found->second;
    return bytes.substr(offset, length);
  }

 private:
  std::uint32_t count_;
  std::map<std::uint32_t, std::string> pages_;
};

std::string varint(std::uint64_t value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0x7f));
    value >>= 7;
  } while (value != 0);
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] | 0x80);
  return bytes;
}

std::string four_bytes(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string two_bytes(std::size_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

// An interior page of the type: its cells from the end of the page, pointed to in order.
std::string interior(unsigned char type, const std::vector<std::string>& cells,
                     std::uint32_t right) {
  std::string page(kPageSize, '\0');
  page[0] = static_cast<char>(type);
  page.replace(3, 2, two_bytes(cells.size()));
  page.replace(8, 4, four_bytes(right));
  std::size_t end = kPageSize;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    end -= cells[i].size();
    page.replace(end, cells[i].size(), cells[i]);
    page.replace(12 + 2 * i, 2, two_bytes(end));
  }
  return page;
}

std::string table_cell(std::uint32_t child, std::uint64_t key) {
  return four_bytes(child) + varint(key);
}

std::string leaf(unsigned char type) {
  return std::string(1, static_cast<char>(type));
}

std::vector<RowIdRange> ranges_of(const MemoryPages& pages, std::uint32_t root) {
  auto ranges = kav::tools::leaf_ranges(pages, root);
  // Whatever the pages, the ranges cover every row id once, in order.
  EXPECT_FALSE(ranges.empty());
  if (ranges.empty()) return ranges;
  EXPECT_EQ(ranges.front().low, kLowest);
  EXPECT_EQ(ranges.back().high, kHighest);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i].low, ranges[i].high) << i;
    if (i > 0) {
      EXPECT_EQ(ranges[i].low, ranges[i - 1].high + 1) << i;
    }
  }
  return ranges;
}

std::vector<std::pair<std::int64_t, std::int64_t>> pairs(const std::vector<RowIdRange>& ranges) {
  std::vector<std::pair<std::int64_t, std::int64_t>> result;
  for (const auto& range : ranges) result.emplace_back(range.low, range.high);
  return result;
}

TEST(LeafRanges, EachLeafGetsTheRangeItsParentsGiveIt) {
  MemoryPages pages(8);
  pages.set(2, interior(0x05, {table_cell(3, 100), table_cell(4, 200)}, 5));
  pages.set(5, interior(0x05, {table_cell(6, 300)}, 7));
  for (const std::uint32_t page : {3u, 4u, 6u, 7u}) pages.set(page, leaf(0x0D));
  EXPECT_EQ(pairs(ranges_of(pages, 2)),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{
                {kLowest, 100}, {101, 200}, {201, 300}, {301, kHighest}}));
  // A table whose root is its only leaf is one range.
  EXPECT_EQ(pairs(ranges_of(pages, 3)),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{kLowest, kHighest}}));
}

TEST(LeafRanges, APageThatIsNoSoundInteriorPageIsOneRange) {
  struct Case {
    const char* what;
    std::string root;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  };
  const std::vector<std::pair<std::int64_t, std::int64_t>> whole{{kLowest, kHighest}};
  std::string beyond = interior(0x05, {table_cell(3, 100)}, 4);
  beyond.replace(12, 2, two_bytes(kPageSize - 2));
  const Case cases[] = {
      {"keys out of order", interior(0x05, {table_cell(3, 200), table_cell(4, 100)}, 5), whole},
      {"a cell beyond its page", beyond, whole},
      {"more cells than the page holds", interior(0x05, {}, 3).replace(3, 2, two_bytes(300)),
       whole},
      {"an interior page of an index", interior(0x02, {table_cell(3, 100)}, 4), whole},
      {"a child met twice (the root itself)",
       interior(0x05, {table_cell(2, 100), table_cell(3, 200)}, 2),
       {{kLowest, 100}, {101, 200}, {201, kHighest}}},
      {"a child beyond the file",
       interior(0x05, {table_cell(99, 100)}, 3),
       {{kLowest, 100}, {101, kHighest}}},
  };
  for (const auto& c : cases) {
    MemoryPages pages(4);
    pages.set(2, c.root);
    pages.set(3, leaf(0x0D));
    pages.set(4, leaf(0x0D));
    EXPECT_EQ(pairs(ranges_of(pages, 2)), c.ranges) << c.what;
  }
}

TEST(LeafRanges, ATreeDeeperThanSQLiteAllowsEndsWhereItIsTooDeep) {
  // Pages 2 to 30 each the left child of the one before, page N dividing at 1000 - (N - 1).
  MemoryPages pages(31);
  for (std::uint32_t page = 2; page <= 30; ++page)
    pages.set(page, interior(0x05, {table_cell(page + 1, 1001 - page)}, 31));
  pages.set(31, leaf(0x0D));
  const auto ranges = ranges_of(pages, 2);
  // Page 22 lies 20 levels below the root, deeper than SQLite goes: one range from there down,
  // not the leaf at page 31.
  EXPECT_EQ(ranges.front().high, 980);
}

// An entry of an index's interior page: child, payload size, the record.
std::string index_cell(std::uint32_t child, const std::string& record) {
  return four_bytes(child) + varint(record.size()) + record;
}

// A record of an integer of one byte, a text and a NULL.
std::string record(char integer, const std::string& text) {
  const std::string types = std::string(1, '\x01') + varint(13 + 2 * text.size()) + '\x00';
  return varint(1 + types.size()) + types + integer + text;
}

std::vector<std::string> shown(const std::vector<KeyRecord>& keys) {
  std::vector<std::string> result;
  for (const auto& key : keys) {
    std::string text;
    for (const KeyValue& value : key) {
      switch (value.kind) {
        case KeyValue::Kind::Integer:
          text += std::to_string(value.integer);
          break;
        case KeyValue::Kind::Text:
          text += "'" + value.bytes + "'";
          break;
        case KeyValue::Kind::Null:
          text += "NULL";
          break;
        default:
          text += "?";
      }
      text += " ";
    }
    result.push_back(text);
  }
  return result;
}

TEST(KeyDividers, TheEntriesOfInteriorPagesComeInTheTreesOrder) {
  MemoryPages pages(6);
  pages.set(2, interior(0x02, {index_cell(3, record(5, "a")), index_cell(4, record(-1, "bc"))}, 5));
  pages.set(5, interior(0x02, {index_cell(6, record(9, "z"))}, 6));
  for (const std::uint32_t page : {3u, 4u, 6u}) pages.set(page, leaf(0x0A));
  EXPECT_EQ(shown(kav::tools::key_dividers(pages, 2, 2)),
            (std::vector<std::string>{"5 'a' ", "-1 'bc' ", "9 'z' "}));
  EXPECT_EQ(shown(kav::tools::key_dividers(pages, 2, 3)),
            (std::vector<std::string>{"5 'a' NULL ", "-1 'bc' NULL ", "9 'z' NULL "}));
  // A record holds three values, not four; a leaf root divides nothing.
  EXPECT_TRUE(kav::tools::key_dividers(pages, 2, 4).empty());
  EXPECT_TRUE(kav::tools::key_dividers(pages, 3, 2).empty());
}

TEST(KeyDividers, AnEntryThatOverflowsItsPageIsLeftOut) {
  MemoryPages pages(4);
  const std::string long_text(300, 'x');
  pages.set(
      2, interior(0x02, {index_cell(3, record(1, "a")), index_cell(3, record(2, long_text))}, 4));
  EXPECT_EQ(shown(kav::tools::key_dividers(pages, 2, 1)), (std::vector<std::string>{"1 "}));
}

}  // namespace
