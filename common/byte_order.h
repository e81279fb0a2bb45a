// The order of many texts by their plain bytes (memcmp, then length), as places in the list:
// lookups of many keys search them in index order, which walks the files from one end towards
// the other.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kav {

// The places 0 .. size-1 of `texts` with the texts in byte order; equal texts keep the order
// of their places.
std::vector<std::size_t> byte_order(const std::vector<std::string>& texts);

}  // namespace kav
