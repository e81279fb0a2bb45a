#include "common/unicode_library.h"

#include <dlfcn.h>

#include <string>

#include "common/failure.h"

namespace kav {

namespace {

// The name Debian's libutf8proc2 installs.
constexpr const char* kLibrary = "libutf8proc.so.2";

template <typename Call>
void bind(void* library, const char* name, Call& call) {
  void* const symbol = dlsym(library, name);
  if (symbol == nullptr)
    throw Failure(std::string("Cannot read the text: ") + kLibrary + " lacks " + name);
  call = reinterpret_cast<Call>(symbol);
}

UnicodeLibrary load() {
  // Never closed: the process reads text until it ends.
  void* const library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    throw Failure(std::string("Cannot read the text: cannot load ") + kLibrary + ": " + dlerror());
  UnicodeLibrary calls{};
  bind(library, "utf8proc_map", calls.map);
  bind(library, "utf8proc_category", calls.category);
  return calls;
}

}  // namespace

const UnicodeLibrary& unicode_library() {
  static const UnicodeLibrary calls = load();
  return calls;
}

}  // namespace kav
