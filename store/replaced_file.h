// An existing database file about to be replaced by another file renamed over its name.
#pragma once

#include <memory>
#include <string>

namespace kav::store {

class Connection;

// Holds the file of that name until the hold ends: a hot journal of it is rolled back into it
// first, and a journal or write-ahead log that no readable database claims is removed, so that
// none of the old file's side files is left beside the name to be applied to the new file.
// While held, no other program can write the old file, so none makes a new journal for it.
class ReplacedFileHold {
 public:
  // Nothing is held when the name is free. Failure "Database file is locked by another
  // program" when another program has the file in use beyond the busy timeout.
  explicit ReplacedFileHold(const std::string& name);
  ~ReplacedFileHold();
  ReplacedFileHold(const ReplacedFileHold&) = delete;
  ReplacedFileHold& operator=(const ReplacedFileHold&) = delete;

  // Whether the name held a database that SQLite could read.
  bool readable() const { return connection_ != nullptr; }

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace kav::store
