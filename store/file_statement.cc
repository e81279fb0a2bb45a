#include "store/file_statement.h"

#include <utility>

#include "common/failure.h"
#include "store/sqlite_handle.h"

namespace kav::store {

FileStatement::FileStatement(TableStore& store, int number, FixedSql sql, Writes writes,
                             std::source_location where)
    : store_(store),
      number_(number),
      writes_(writes),
      connection_(store.file_connection(number, where)) {
  query_ = std::make_unique<Query>(connection_, std::string(sql.text()), where);
  writing_ = sqlite3_stmt_readonly(query_->statement()) == 0;
}

void FileStatement::notify_write() {
  if (!writing_) return;
  if (writes_ == Writes::StoreRecords) {
    store_.records_written(number_);
  } else {
    store_.file_written(number_);
  }
}

void FileStatement::reset() {
  query_->reset();
  running_ = false;
}

FileStatement::~FileStatement() = default;

void FileStatement::bind(int parameter, std::string_view utf8) {
  query_->bind_text(parameter, utf8);
}

void FileStatement::bind_list(int parameter, const std::vector<std::string>& utf8) {
  query_->bind_list(parameter, utf8);
}

void FileStatement::bind(int parameter, std::int64_t value) {
  query_->bind_int64(parameter, value);
}

void FileStatement::bind_optional(int parameter, const std::optional<std::string>& utf8) {
  if (utf8)
    query_->bind_text(parameter, *utf8);
  else
    query_->bind_null(parameter);
}

bool FileStatement::next_row() {
  if (!running_) notify_write();
  running_ = true;
  try {
    return query_->next_row();
  } catch (const Failure&) {
    // A statement failed by the caller's own function throws what the function threw.
    auto& function = connection_.caller_function();
    if (function.failure) std::rethrow_exception(std::exchange(function.failure, nullptr));
    throw;
  }
}

int FileStatement::changes() const {
  return query_->changes();
}

bool FileStatement::is_null(int column) const {
  return query_->is_null(column);
}

std::string FileStatement::text(int column) const {
  return std::string(query_->text(column));
}

std::string_view FileStatement::text_view(int column) const {
  return query_->text(column);
}

std::optional<std::string> FileStatement::optional_text(int column) const {
  if (query_->is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t FileStatement::integer(int column) const {
  return query_->integer(column);
}

bool FileStatement::in_live_unit(TableStore& store, int number) {
  return store.file_in_unit(number);
}

}  // namespace kav::store
