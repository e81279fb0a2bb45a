// The schema of a damaged database as SQLite itself parsed it, turned into statements of our
// own for a fresh file. Nothing of the file's SQL text is ever run: our tables and their
// indexes are made from the layouts the system knows, other tables and indexes from the
// columns, types and keys SQLite reports for them, each checked to be a plain name or value.
// Views, triggers and whatever else cannot be made that way are left out and named.
#pragma once

#include <string>
#include <vector>

#include "store/sqlite_handle.h"

namespace kav::tools {

struct TablePlan {
  std::string name;                  // as stored
  std::string create;                // the statement that makes it in the fresh file
  std::vector<std::string> columns;  // as stored, in order
  bool with_row_ids = true;
  // The columns of the primary key in key order, for a table without row ids.
  std::vector<std::string> key;
};

struct SchemaPlan {
  std::vector<TablePlan> tables;
  std::vector<std::string> indexes;   // the statements that make them, after the rows
  std::vector<std::string> left_out;  // "view Recent", "index Big (an expression)", ...
};

// Failure when the list of tables cannot be read.
SchemaPlan plan_schema(store::Connection& from);

}  // namespace kav::tools
