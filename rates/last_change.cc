#include "rates/last_change.h"

#include "common/cp850.h"
#include "common/failure.h"
#include "rates/journal.h"
#include "store/file_statement.h"

namespace kav::rates {

LastChanges::LastChanges(store::TableStore& store, int table) {
  if (!has_journal(store, table)) return;
  // Made here, as the fixed SQL text cannot be passed on through make_unique.
  newest_.reset(new store::FileStatement(
      store, table,
      "SELECT c.batch, b.time FROM TAXchange AS c JOIN TAXbatch AS b ON b.id = c.batch "
      "WHERE c.zip = ?1 ORDER BY c.batch DESC LIMIT 1"));
}

LastChanges::~LastChanges() = default;

std::optional<LastChange> LastChanges::of(std::string_view zip) {
  if (!newest_) return std::nullopt;
  std::optional<LastChange> last;
  try {
    newest_->bind(1, cp850_to_utf8(zip));
    if (newest_->next_row()) last = LastChange{newest_->integer(0), newest_->text(1)};
  } catch (const Failure&) {
    newest_->reset();
    throw;
  }
  newest_->reset();
  return last;
}

}  // namespace kav::rates
