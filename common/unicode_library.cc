#include "common/unicode_library.h"

#include "common/loaded_library.h"

namespace kav {

namespace {

// The name Debian's libutf8proc2 installs.
constexpr const char* kLibrary = "libutf8proc.so.2";

UnicodeLibrary load() {
  // Never closed: the process reads text until it ends.
  const LoadedLibrary library(kLibrary, "Cannot read the text");
  UnicodeLibrary calls{};
  library.bind("utf8proc_map", calls.map);
  library.bind("utf8proc_category", calls.category);
  return calls;
}

}  // namespace

const UnicodeLibrary& unicode_library() {
  static const UnicodeLibrary calls = load();
  return calls;
}

}  // namespace kav
