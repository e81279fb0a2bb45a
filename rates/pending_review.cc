/*
 * Stores and reads the review details of a scheduled change in two columns of its TAXpending row.
 * The accepted note is code page 850 in memory and UTF-8 in the file, converted on the way in and
 * out.
 */
#include "rates/pending_review.h"

#include "common/cp850.h"
#include "rates/pending_changes.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

// Both columns must be there, since pending_review selects them together. A missing table has no
// columns, so the count is 0.
bool has_review_columns(store::TableStore& store, int tax_table) {
  store::FileStatement query(store, tax_table,
                             "SELECT count(*) FROM pragma_table_info('TAXpending') WHERE name IN "
                             "('skip_shared', 'accepted')");
  return query.next_row() && query.integer(0) == 2;
}

}  // namespace

void set_pending_review(store::TableStore& store, int tax_table, std::int64_t id,
                        const PendingReview& review) {
  // With nothing to record, the row is left as it was entered.
  if (!review.skip_shared && review.accepted.empty()) return;
  add_pending_columns(store, tax_table);
  store::FileStatement update(
      store, tax_table, "UPDATE TAXpending SET skip_shared = ?2, accepted = ?3 WHERE id = ?1");
  update.bind(1, id);
  update.bind(2, std::int64_t{review.skip_shared ? 1 : 0});
  update.bind_optional(3, review.accepted.empty()
                              ? std::nullopt
                              : std::optional<std::string>(cp850_to_utf8(review.accepted)));
  update.next_row();
}

PendingReview pending_review(store::TableStore& store, int tax_table, std::int64_t id) {
  PendingReview review;
  // Selecting a column the table lacks would fail, so a table without them gives the defaults.
  if (!has_review_columns(store, tax_table)) return review;
  store::FileStatement query(store, tax_table,
                             "SELECT skip_shared, accepted FROM TAXpending WHERE id = ?1");
  query.bind(1, id);
  if (!query.next_row()) return review;
  review.skip_shared = query.integer(0) != 0;
  // NULL means no review was accepted, and the note stays empty.
  if (!query.is_null(1)) review.accepted = utf8_to_cp850(query.text(1));
  return review;
}

}  // namespace kav::rates
