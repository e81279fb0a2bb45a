// Texts read eight bytes at a time: the loads and byte masks that the scans of short texts
// (ASCII checks, trailing blanks, line ends) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kav {

inline constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
// The given byte in each of a word's eight places.
inline constexpr std::uint64_t every_byte(unsigned char byte) {
  return 0x0101010101010101u * byte;
}

// Eight bytes from any address.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether any of the word's bytes is below `limit` (at most 0x80).
inline constexpr bool has_byte_below(std::uint64_t word, unsigned char limit) {
  return ((word - every_byte(limit)) & ~word & every_byte(0x80)) != 0;
}

}  // namespace kav
