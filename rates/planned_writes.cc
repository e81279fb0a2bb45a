/*
 * Packs planned rate writes into large blocks of bytes and unpacks one when it is asked for.
 * push_back lays out the fields in the order operator[] takes them, so the two must change
 * together.
 */
#include "rates/planned_writes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "common/failure.h"

namespace kav::rates {

namespace {

// A length in 7 bits a byte, the last byte's high bit clear.
void put_length(std::string& bytes, std::size_t length) {
  // Low bits go first: 300 becomes the bytes 0xAC and 0x02, and a length below 128 takes one byte.
  for (; length >= 0x80; length >>= 7) bytes.push_back(static_cast<char>(0x80 | (length & 0x7f)));
  bytes.push_back(static_cast<char>(length));
}

std::size_t take_length(std::string_view bytes, std::size_t& at) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    length |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return length;
  }
}

void put_text(std::string& bytes, std::string_view text) {
  put_length(bytes, text.size());
  bytes.append(text);
}

// Callers pass take_length on the same `at` as the last argument; it runs before this body, so
// `at` already stands on the text.
std::string take_text(std::string_view bytes, std::size_t& at, std::size_t length) {
  std::string text(bytes.substr(at, length));
  at += length;
  return text;
}

}  // namespace

void PlannedWrites::push_back(const PlannedWrite& write) {
  packed_.clear();
  put_text(packed_, write.zip);
  // The length is one more so that 0 can mean no old rate: "7.25" is stored as 5.
  put_length(packed_, write.old_rate ? write.old_rate->size() + 1 : 0);
  if (write.old_rate) packed_.append(*write.old_rate);
  put_text(packed_, write.new_rate);
  put_text(packed_, write.state);
  // 64 KB, below the size the allocator maps by itself.
  constexpr std::size_t kBlock = 64 * 1024;
  // A block is never filled past its capacity, so its bytes do not move, and a write lies whole in
  // one block. A write larger than kBlock gets a block of its own size.
  if (blocks_.empty() || blocks_.back().size() + packed_.size() > blocks_.back().capacity()) {
    if (blocks_.size() == std::numeric_limits<std::uint32_t>::max() ||
        packed_.size() > std::numeric_limits<std::uint32_t>::max())
      throw Failure("The import's plan has too many writes to hold");
    blocks_.emplace_back().reserve(std::max(kBlock, packed_.size()));
  }
  std::string& block = blocks_.back();
  places_.push_back(
      {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size())});
  block.append(packed_);
}

PlannedWrite PlannedWrites::operator[](std::size_t at) const {
  // Dropped writes still have their places, so the index counts from first_; one past the end
  // throws std::out_of_range.
  const Place place = places_.at(first_ + at);
  const std::string_view bytes = blocks_[place.block];
  std::size_t offset = place.offset;
  PlannedWrite write;
  write.zip = take_text(bytes, offset, take_length(bytes, offset));
  if (const std::size_t old_length = take_length(bytes, offset); old_length > 0)
    write.old_rate = take_text(bytes, offset, old_length - 1);
  write.new_rate = take_text(bytes, offset, take_length(bytes, offset));
  write.state = take_text(bytes, offset, take_length(bytes, offset));
  return write;
}

}  // namespace kav::rates
