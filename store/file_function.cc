#include "store/file_function.h"

#include <sqlite3.h>

#include "common/failure.h"
#include "store/sqlite_handle.h"

namespace kav::store {

namespace {

void caller_function(sqlite3_context* context, int, sqlite3_value** values) {
  auto& function = *static_cast<Connection::CallerFunction*>(sqlite3_user_data(context));
  const CallerBody& body = function.body;
  if (!body) {
    sqlite3_result_error(context, "kavfn is not available here", -1);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  if (text == nullptr && sqlite3_value_type(values[0]) != SQLITE_NULL) {
    sqlite3_result_error_nomem(context);
    return;
  }
  try {
    const std::string result =
        body(text == nullptr ? std::string_view()
                             : std::string_view(
                                   text, static_cast<std::size_t>(sqlite3_value_bytes(values[0]))));
    sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
  } catch (...) {
    function.failure = std::current_exception();
    sqlite3_result_error(context, "kavfn failed", -1);
  }
}

}  // namespace

int register_caller_function(sqlite3* db, Connection::CallerFunction* function) {
  return sqlite3_create_function_v2(db, kCallerFunction, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                    function, caller_function, nullptr, nullptr, nullptr);
}

FileFunction::FileFunction(TableStore& store, int number, CallerBody body,
                           std::source_location where)
    : connection_(store.file_connection(number, where)) {
  auto& function = connection_.caller_function();
  if (function.body) throw Failure("kavfn has a body already", where);
  function.body = std::move(body);
  function.failure = nullptr;
}

FileFunction::~FileFunction() {
  auto& function = connection_.caller_function();
  function.body = nullptr;
  function.failure = nullptr;
}

}  // namespace kav::store
