// The file of an open table read as one read transaction, held by a scope, when no unit of work
// holds the file already: outside one, SQLite takes and drops its read lock at every statement,
// several system calls each time, which a program's start pays for each of its reads. Ended
// by a rollback, as it writes nothing: a write within it fails. No unit of work begins while
// it lasts.
#pragma once

#include "store/table_store.h"

namespace kav::store {

class FileReading {
 public:
  FileReading(TableStore& store, int number) : store_(store), number_(number) {
    store_.begin_file_reading(number_);
  }
  ~FileReading() { store_.end_file_reading(number_); }
  FileReading(const FileReading&) = delete;
  FileReading& operator=(const FileReading&) = delete;

 private:
  TableStore& store_;
  int number_;
};

}  // namespace kav::store
