#include "rates/last_change.h"

#include "common/cp850.h"
#include "rates/journal.h"
#include "store/file_statement.h"

namespace kav::rates {

LastChanges::LastChanges(store::TableStore& store, int table)
    : store_(store), table_(table), journal_(has_journal(store, table)) {}

std::optional<LastChange> LastChanges::of(std::string_view zip) {
  if (!journal_) return std::nullopt;
  store::FileStatement query(store_, table_,
                             "SELECT c.batch, b.time FROM TAXchange AS c JOIN TAXbatch AS b "
                             "ON b.id = c.batch WHERE c.zip = ?1 ORDER BY c.batch DESC LIMIT 1");
  query.bind(1, cp850_to_utf8(zip));
  if (!query.next_row()) return std::nullopt;
  return LastChange{query.integer(0), query.text(1)};
}

}  // namespace kav::rates
