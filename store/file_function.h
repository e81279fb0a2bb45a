// The SQL function of a caller's own, kavfn(text): a caller's statement on the file of an open
// table (file_statement.h) calls it to have the program compute a value within the statement,
// such as a new rate within the update that writes it, so that finding and changing a row
// are one statement. Every connection has the function from its opening on, so that setting a
// body expires no prepared statement; it may be called only by a statement's own text (no
// schema, view or trigger can call it), and it fails while no FileFunction gives it a body.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "store/table_store.h"

namespace kav::store {

class Connection;

inline constexpr const char kCallerFunction[] = "kavfn";

// The function's body: the stored (UTF-8) text of its argument, SQL NULL as an empty text,
// to the stored text of its result. What it throws fails the statement, whose run then throws
// the same (file_statement.h).
using CallerBody = std::function<std::string(std::string_view)>;

// Gives kavfn on the file of table `number` a body while this lives.
class FileFunction {
 public:
  FileFunction(TableStore& store, int number, CallerBody body,
               std::source_location where = std::source_location::current());
  ~FileFunction();
  FileFunction(const FileFunction&) = delete;
  FileFunction& operator=(const FileFunction&) = delete;

 private:
  Connection& connection_;
};

}  // namespace kav::store
