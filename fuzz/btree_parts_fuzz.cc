// The walks over a b-tree's interior pages on arbitrary pages: whatever the pages hold, the
// row-id ranges cover every row id once and in order, and the keys dividing a table without
// row ids come out of any page without a fault.
//
// Input: one byte naming the root page, then the pages, 512 bytes each (the last one filled up
// with zeros).
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/btree_parts.h"

namespace {

using kavfuzz::require;

constexpr std::uint32_t kPageSize = 512;

class InputPages : public kav::tools::PageSource {
 public:
  explicit InputPages(std::string bytes) : bytes_(std::move(bytes)) {
    bytes_.resize((bytes_.size() + kPageSize - 1) / kPageSize * kPageSize, '\0');
  }
  std::uint32_t page_count() const override {
    return static_cast<std::uint32_t>(bytes_.size() / kPageSize);
  }
  std::uint32_t usable_size() const override { return kPageSize; }
  std::string read(std::uint32_t page, std::uint32_t offset, std::uint32_t length) const override {
    if (page == 0 || page > page_count() || offset >= kPageSize) return {};
    if (length > kPageSize - offset) length = kPageSize - offset;
    return bytes_.substr(static_cast<std::size_t>(page - 1) * kPageSize + offset, length);
  }

 private:
  std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const InputPages pages(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::uint32_t root = data[0] % (pages.page_count() + 2);
  const auto ranges = kav::tools::leaf_ranges(pages, root);
  require(!ranges.empty(), "some range");
  require(ranges.front().low == std::numeric_limits<std::int64_t>::min(), "from the lowest");
  require(ranges.back().high == std::numeric_limits<std::int64_t>::max(), "to the highest");
  // One range a child of a page the walk went through, and the root.
  require(ranges.size() <= pages.page_count() * (kPageSize / 2) + 1, "bounded by the pages");
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    require(ranges[i].low <= ranges[i].high, "a range is not empty");
    if (i > 0) require(ranges[i].low == ranges[i - 1].high + 1, "ranges follow each other");
  }
  for (std::size_t columns = 1; columns <= 3; ++columns) {
    const auto keys = kav::tools::key_dividers(pages, root, columns);
    for (const auto& key : keys) require(key.size() == columns, "every key of the columns asked");
  }
  return 0;
}
