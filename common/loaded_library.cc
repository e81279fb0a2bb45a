#include "common/loaded_library.h"

#include <dlfcn.h>

#include "common/failure.h"

namespace kav {

LoadedLibrary::LoadedLibrary(const char* name, const char* purpose)
    : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)), name_(name), purpose_(purpose) {
  if (handle_ == nullptr) throw Failure(purpose_ + ": cannot load " + name_ + ": " + dlerror());
}

void* LoadedLibrary::address(const char* symbol) const {
  void* const found = dlsym(handle_, symbol);
  if (found == nullptr) throw Failure(purpose_ + ": " + name_ + " lacks " + symbol);
  return found;
}

}  // namespace kav
