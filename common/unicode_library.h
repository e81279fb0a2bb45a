// utf8proc, loaded at the first text above ASCII rather than at every start: loading a shared
// library is a good part of the start of a program, and most runs read ASCII alone. It stays
// Debian's shared library, so its security updates reach the programs.
#pragma once

#include <utf8proc.h>

namespace kav {

// The calls the text decoding makes, each the library's own function.
struct UnicodeLibrary {
  decltype(&::utf8proc_map) map;
  decltype(&::utf8proc_category) category;
};

// Loaded once for the process and kept; a Failure naming the library or the call that is
// missing.
const UnicodeLibrary& unicode_library();

}  // namespace kav
