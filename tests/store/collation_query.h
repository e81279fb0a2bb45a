// Asks SQLite itself how the registered index collation orders two texts.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "store/collation.h"

namespace kav::test {

using namespace kav::store;

// Opens an in-memory database, registers the text order on it and prepares one statement, which
// order() binds, steps once and resets for each pair, so that SQLite itself applies KAVTEXT. Calls
// share that statement, so they must not overlap.
class CollationQuery {
 public:
  CollationQuery() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK ||
        kav::store::register_text_order(db_) != SQLITE_OK ||
        sqlite3_prepare_v2(db_,
                           "SELECT CASE WHEN ?1 = ?2 COLLATE KAVTEXT THEN 0 "
                           "WHEN ?1 < ?2 COLLATE KAVTEXT THEN -1 ELSE 1 END",
                           -1, &statement_, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot prepare the collation query");
  }
  ~CollationQuery() {
    // Finalized first, as sqlite3_close refuses with SQLITE_BUSY while a statement is left.
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }
  CollationQuery(const CollationQuery&) = delete;
  CollationQuery& operator=(const CollationQuery&) = delete;

  // -1, 0 or 1 for two UTF-8 texts as the files hold them.
  int order(const std::string& a, const std::string& b) {
    // SQLITE_STATIC copies nothing: both texts outlive the step below.
    sqlite3_bind_text(statement_, 1, a.data(), static_cast<int>(a.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement_, 2, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
    if (sqlite3_step(statement_) != SQLITE_ROW) throw std::runtime_error("collation query failed");
    const int result = sqlite3_column_int(statement_, 0);
    // Without the reset the next call's binds would fail with SQLITE_MISUSE.
    sqlite3_reset(statement_);
    return result;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace kav::test
