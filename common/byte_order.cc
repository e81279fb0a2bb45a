#include "common/byte_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace kav {

namespace {

// The first eight bytes as a number that orders as they do, shorter texts zero-filled: most
// comparisons of short keys end at these numbers.
std::uint64_t leading_bytes(const std::string& text) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    value <<= 8;
    if (i < text.size()) value |= static_cast<unsigned char>(text[i]);
  }
  return value;
}

}  // namespace

std::vector<std::size_t> byte_order(const std::vector<std::string>& texts) {
  std::vector<std::uint64_t> leading(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) leading[i] = leading_bytes(texts[i]);
  std::vector<std::size_t> order(texts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (leading[a] != leading[b]) return leading[a] < leading[b];
    return texts[a] < texts[b];
  });
  return order;
}

}  // namespace kav
