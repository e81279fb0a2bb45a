/*
 * Turns the zip code rates of days ahead into rows of TAXpending and takes them back when the
 * batch that wrote them is undone. schedule_days groups the rates into changes, compares them with
 * what is pending for the states, and either keeps the pending rows or cancels them and adds new
 * ones. Two columns carry the link to a batch: scheduled_by on the rows it made pending,
 * cancelled_by on the rows it closed. The undo reads both, first through schedule_taken_back,
 * which only selects, then through the updates of take_back_schedule.
 */
#include "rates/zip_schedule.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "rates/fips_states.h"
#include "rates/pending_changes.h"
#include "rates/rate_units.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

// A zip codes change as the comparison of two schedules takes it.
using ChangeKey = std::tuple<std::string, std::string, std::string, std::vector<std::string>>;

// Leaves out the id, the user and the time, so that the same schedule entered again by someone
// else still compares equal. The zip codes are compared in their order: the same ones in another
// order make a different key.
ChangeKey key_of(const PendingChange& change) {
  return {date_text(change.effective), change.target.state, change.change_text, change.target.zips};
}

// One change a state and new rate of each day, in the order of the days, then of the states
// and the rates.
std::vector<std::vector<PendingChange>> changes_of(const std::vector<PartsAhead>& days,
                                                   const std::string& who,
                                                   const std::string& when) {
  std::vector<std::vector<PendingChange>> all;
  for (const PartsAhead& day : days) {
    std::map<std::pair<std::string, RateUnits>, std::vector<std::string>> groups;
    for (const ZipStacks::ZipRate& zip : day.changes)
      groups[{std::string(state_of_fips(zip.state)), zip.rate}].push_back(zip.zip);
    // A day without changes still gets its empty list, so that the result stays in step with the
    // days by position.
    std::vector<PendingChange>& changes = all.emplace_back();
    for (auto& [state_rate, zips] : groups) {
      PendingChange change;
      change.effective = day.day;
      change.target.kind = TargetKind::ZipCodes;
      change.target.state = state_rate.first;
      change.target.zips = std::move(zips);
      change.change_text = units_text(state_rate.second);
      change.entered_by = who;
      change.entered_at = when;
      changes.push_back(std::move(change));
    }
  }
  return all;
}

// The zip codes changes still pending of the states.
std::vector<PendingChange> pending_of(store::TableStore& store, int tax_table,
                                      const std::vector<int>& states) {
  std::vector<PendingChange> found;
  for (PendingChange& change : open_changes(store, tax_table)) {
    const bool of_states = std::any_of(states.begin(), states.end(), [&](int state) {
      return state_of_fips(state) == change.target.state;
    });
    if (change.target.kind == TargetKind::ZipCodes && of_states) found.push_back(std::move(change));
  }
  return found;
}

// add_pending_change is not given the batch, so the new row gets it here, by its id; without it
// the undo of the batch would not find the row.
void set_batch_column(store::TableStore& store, int tax_table, std::int64_t id,
                      std::int64_t batch) {
  store::FileStatement update(store, tax_table,
                              "UPDATE TAXpending SET scheduled_by = ?2 WHERE id = ?1");
  update.bind(1, id);
  update.bind(2, batch);
  update.next_row();
}

std::vector<std::int64_t> ids_of(store::FileStatement& query) {
  std::vector<std::int64_t> ids;
  while (query.next_row()) ids.push_back(query.integer(0));
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

DaySchedule schedule_days(store::TableStore& store, int tax_table, std::int64_t batch,
                          const std::vector<int>& states, const std::vector<PartsAhead>& days,
                          const std::string& who, const std::string& when) {
  DaySchedule schedule;
  const std::vector<std::vector<PendingChange>> wanted = changes_of(days, who, when);
  const std::vector<PendingChange> pending = pending_of(store, tax_table, states);
  std::map<ChangeKey, std::int64_t> pending_ids;
  // emplace drops a second change with the same key, which leaves the map smaller than the list.
  // With three pending changes of which two are alike, the sizes are 2 and 3, so kept is false and
  // all three are replaced.
  for (const PendingChange& change : pending) pending_ids.emplace(key_of(change), change.id);
  std::vector<ChangeKey> wanted_keys;
  for (const auto& day : wanted) {
    for (const PendingChange& change : day) wanted_keys.push_back(key_of(change));
  }
  // The map runs in key order, so the wanted keys must be sorted too before the two are compared
  // pair by pair. The four-iterator form of std::equal also fails on different lengths; nothing
  // wanted and nothing pending counts as kept.
  std::sort(wanted_keys.begin(), wanted_keys.end());
  schedule.kept =
      pending_ids.size() == pending.size() &&
      std::equal(wanted_keys.begin(), wanted_keys.end(), pending_ids.begin(), pending_ids.end(),
                 [](const ChangeKey& key, const auto& id) { return key == id.first; });
  if (schedule.kept) {
    for (const auto& day : wanted) {
      std::vector<std::int64_t>& ids = schedule.days.emplace_back();
      for (const PendingChange& change : day) ids.push_back(pending_ids.at(key_of(change)));
    }
    return schedule;
  }
  if (!pending.empty()) {
    store::FileStatement cancel(store, tax_table,
                                "UPDATE TAXpending SET status = 'cancelled', closed_login = ?2, "
                                "closed_time = ?3, cancelled_by = ?4 WHERE id = ?1 AND "
                                "status = 'pending'");
    for (const PendingChange& change : pending) {
      cancel.bind(1, change.id);
      cancel.bind(2, who);
      cancel.bind(3, when);
      cancel.bind(4, batch);
      cancel.next_row();
      // The statement is used again for the next id, so it is reset before new values are bound.
      cancel.reset();
      schedule.cancelled.push_back(change.id);
    }
  }
  for (const auto& day : wanted) {
    std::vector<std::int64_t>& ids = schedule.days.emplace_back();
    for (const PendingChange& change : day) {
      const std::int64_t id = add_pending_change(store, tax_table, change);
      set_batch_column(store, tax_table, id, batch);
      ids.push_back(id);
    }
  }
  return schedule;
}

// Changes of the batch that are neither pending nor cancelled by it do not count. The answer can
// be true while schedule_taken_back finds nothing to reopen, because this test does not look for
// another schedule pending in the state.
bool has_schedule_of(store::TableStore& store, int tax_table, std::int64_t batch) {
  if (!has_pending_table(store, tax_table)) return false;
  store::FileStatement query(store, tax_table,
                             "SELECT 1 FROM TAXpending WHERE (scheduled_by = ?1 AND status = "
                             "'pending') OR cancelled_by = ?1 LIMIT 1");
  query.bind(1, batch);
  return query.next_row();
}

ScheduleTakenBack schedule_taken_back(store::TableStore& store, int tax_table,
                                      std::int64_t undone) {
  ScheduleTakenBack taken;
  if (!has_pending_table(store, tax_table)) return taken;
  {
    store::FileStatement cancelled(store, tax_table,
                                   "SELECT id FROM TAXpending WHERE scheduled_by = ?1 AND status = "
                                   "'pending' ORDER BY id");
    cancelled.bind(1, undone);
    taken.cancelled = ids_of(cancelled);
  }
  // A change it cancelled comes back unless its state has another import's schedule pending
  // (not the one this undo cancels), so that the changes of one state come back together.
  store::FileStatement reopened(
      store, tax_table,
      "SELECT id FROM TAXpending AS c WHERE cancelled_by = ?1 AND status = 'cancelled' AND "
      "NOT EXISTS (SELECT 1 FROM TAXpending AS o WHERE o.status = 'pending' AND o.zips IS NOT "
      "NULL AND o.state = c.state AND o.scheduled_by IS NOT ?1) ORDER BY id");
  // IS NOT also holds for a NULL scheduled_by, where <> would not, so a pending zip codes change
  // that names no batch keeps the state's old changes closed as well.
  reopened.bind(1, undone);
  taken.reopened = ids_of(reopened);
  return taken;
}

ScheduleTakenBack take_back_schedule(store::TableStore& store, int tax_table, std::int64_t undone,
                                     std::int64_t undo, const std::string& who,
                                     const std::string& when) {
  // Must come before the updates: once the batch's rows are cancelled, the query for its pending
  // rows would no longer find them, and the caller would get an empty list of cancelled ids.
  const ScheduleTakenBack taken = schedule_taken_back(store, tax_table, undone);
  if (taken.cancelled.empty() && taken.reopened.empty()) return taken;
  {
    store::FileStatement cancel(store, tax_table,
                                "UPDATE TAXpending SET status = 'cancelled', closed_login = ?3, "
                                "closed_time = ?4, cancelled_by = ?2 WHERE scheduled_by = ?1 AND "
                                "status = 'pending'");
    cancel.bind(1, undone);
    cancel.bind(2, undo);
    cancel.bind(3, who);
    cancel.bind(4, when);
    cancel.next_row();
  }
  // Handing the row to the undo's batch lets an undo be undone in turn. Say import 7 put change 31
  // in place of 30: undo 8 cancels 31 and makes 30 pending under 8. Undoing 8 as batch 9 then
  // finds 30 by scheduled_by and 31 by cancelled_by, and swaps them back.
  store::FileStatement reopen(store, tax_table,
                              "UPDATE TAXpending SET status = 'pending', closed_login = NULL, "
                              "closed_time = NULL, cancelled_by = NULL, scheduled_by = ?2 WHERE "
                              "id = ?1");
  for (const std::int64_t id : taken.reopened) {
    reopen.bind(1, id);
    reopen.bind(2, undo);
    reopen.next_row();
    reopen.reset();
  }
  return taken;
}

}  // namespace kav::rates
