#include "rates/file_code.h"

#include "common/quoted_input.h"
#include "store/file_statement.h"

namespace kav::rates {

std::vector<std::string> unrun_code(store::TableStore& store, int table) {
  store::FileStatement query(store, table,
                             "SELECT type, name, tbl_name FROM sqlite_schema WHERE type IN "
                             "('trigger', 'view') ORDER BY type, name");
  std::vector<std::string> code;
  while (query.next_row()) {
    const std::string type = query.text(0);
    std::string named = type + " " + quoted_input(query.text_view(1));
    if (type == "trigger") named += " on " + quoted_input(query.text_view(2));
    code.push_back(std::move(named));
  }
  return code;
}

}  // namespace kav::rates
