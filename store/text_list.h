// A list of texts of the program's as an SQL table: `kavlist(?1)`, with the list bound to ?1
// by Query::bind_list, gives one row a text, its place in the list as the row id and the text
// as `value`. A search of thousands of keys then joins the list in one statement, the texts
// read where they stand, not written out and parsed again as one value. The table is there on
// every connection from its opening; it may be used only by a statement's own text (no
// schema, view or trigger can use it), and a list bound otherwise than by bind_list gives no
// rows. Up to two more lists bound after the first, `kavlist(?1, ?2, ?3)`, are read side by
// side with it as `value2` and `value3`, NULL where one is shorter: rows of several texts
// without a join.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace kav::store {

inline constexpr const char kTextListTable[] = "kavlist";

// What bind_list binds: the list itself, which must stay as it is while the statement runs.
using TextList = std::vector<std::string>;

// Registers kavlist on the connection; an SQLite result code.
int register_text_list(sqlite3* db);
// The pointer type a list is bound under (sqlite3_bind_pointer).
const char* text_list_pointer_type();

}  // namespace kav::store
