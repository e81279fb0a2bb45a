// A shared library loaded by name where it is first needed, rather than by the loader at every
// start, and its calls taken by name. It is never closed: what a caller takes from it stays
// valid for the process.
#pragma once

#include <string>

namespace kav {

class LoadedLibrary {
 public:
  // A Failure headed by `purpose` ("Cannot render the map") when it cannot be loaded.
  LoadedLibrary(const char* name, const char* purpose);

  // Sets `call` to the library's function `symbol`; a Failure when the library lacks it. The
  // type of `call` is the caller's promise of the function's type, from its header.
  template <typename Call>
  void bind(const char* symbol, Call& call) const {
    call = reinterpret_cast<Call>(address(symbol));
  }

 private:
  void* address(const char* symbol) const;

  void* handle_;
  std::string name_;
  std::string purpose_;
};

}  // namespace kav
