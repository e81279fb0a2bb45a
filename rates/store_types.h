// The store's types that the rates' headers name, declared here and defined in store/: a header
// that takes the store by reference needs none of the store's headers, so that the programs,
// which include the rates' headers, see nothing of store/. The rates' sources include the
// store's own headers for what they use.
#pragma once

namespace kav::store {
class FileStatement;
class TableStore;
class WorkUnit;
}  // namespace kav::store
