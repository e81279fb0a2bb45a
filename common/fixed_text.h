// Fixed-width text fields: left-aligned, blank-filled on the right, cut on the right.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

// Puts a value into a field of N characters: cut when longer, blank-filled when shorter.
template <std::size_t N>
void put_text(char (&field)[N], std::string_view value) {
  const std::size_t n = std::min(N, value.size());
  std::copy_n(value.data(), n, field);
  std::fill(field + n, field + N, ' ');
}

// The whole field, trailing blanks included.
template <std::size_t N>
std::string_view text_of(const char (&field)[N]) {
  return std::string_view(field, N);
}

// A value cut or blank-filled to a width.
std::string fit_text(std::string_view value, std::size_t width);

// A value without its trailing blanks.
std::string_view trim_right(std::string_view value);

// A value without the blanks and tabs at either end, as a field of a table is read.
std::string_view trim_blanks(std::string_view value);

}  // namespace kav
