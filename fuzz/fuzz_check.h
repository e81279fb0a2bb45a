// A broken property stops the fuzzer with the input kept, like a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kavfuzz {

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace kavfuzz
