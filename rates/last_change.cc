#include "rates/last_change.h"

#include <map>

#include "common/byte_order.h"
#include "common/cp850.h"
#include "rates/journal.h"
#include "store/file_statement.h"

namespace kav::rates {

std::vector<std::optional<LastChange>> last_changes(store::TableStore& store, int table,
                                                    const std::vector<std::string>& zips) {
  std::vector<std::optional<LastChange>> found(zips.size());
  if (zips.empty() || !has_journal(store, table)) return found;
  // The zip codes in the order of TAXlatest's key, which the search then walks from one end
  // towards the other.
  std::vector<std::string> stored;
  stored.reserve(zips.size());
  for (const auto& zip : zips) stored.push_back(cp850_to_utf8(zip));
  const std::vector<std::size_t> order = byte_order(stored);
  std::vector<std::string> list;
  list.reserve(order.size());
  for (const std::size_t place : order) list.push_back(std::move(stored[place]));
  store::FileStatement newest(store, table,
                              "SELECT w.rowid, (SELECT l.batch FROM TAXlatest AS l "
                              "WHERE l.zip = w.value) FROM kavlist(?1) AS w");
  newest.bind_list(1, list);
  // A lookup meets few batches, each asked for its time once.
  store::FileStatement time_of(store, table, "SELECT time FROM TAXbatch WHERE id = ?1");
  // A zip code whose newest row names a batch that is not there (a journal damaged by hand)
  // shows no last change.
  std::map<std::int64_t, std::optional<std::string>> times;
  while (newest.next_row()) {
    const auto at = static_cast<std::size_t>(newest.integer(0));
    if (at >= order.size() || newest.is_null(1)) continue;
    const std::int64_t batch = newest.integer(1);
    auto time = times.find(batch);
    if (time == times.end()) {
      time_of.bind(1, batch);
      time =
          times.emplace(batch, time_of.next_row() ? time_of.optional_text(0) : std::nullopt).first;
      time_of.reset();
    }
    if (time->second) found[order[at]] = LastChange{batch, *time->second};
  }
  return found;
}

}  // namespace kav::rates
