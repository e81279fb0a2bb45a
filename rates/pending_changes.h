// Rate changes held until the day they take effect: a plain table of ours in the tax file, as
// a format:
//   TAXpending (id, effective, target_kind, state, place, at_rate, change, login, time,
//               status, batch, closed_login, closed_time, skip_shared, accepted, zips,
//               scheduled_by, cancelled_by)
// one row a scheduled change, indexed by (status, effective, id). id counts up from 1;
// effective is the day it takes effect ("2027-01-01"); target_kind is "state", "city", "county"
// or "county-at", with the state code, the city or county (UTF-8) in place and, for
// "county-at", the rate it changes in at_rate (empty otherwise); change is the change as typed
// ("+0.5", "7.25"); login and time (UTC) say who entered it when. status is "pending",
// "applied" (with the journal batch that applied it in batch) or "cancelled", closed_login and
// closed_time who closed it when. skip_shared is 1 when its pass leaves out the zip codes the
// target shares with other places, accepted the review accepted when it was entered (NULL for
// none). A zip codes target is kept as its state's target_kind 'state' with the zip codes in
// zips (NULL for every other target), separated by spaces: the table's check of the kinds,
// which SQLite cannot widen in a table made before, stays as it was made. scheduled_by is the
// import batch that scheduled a zip codes change, cancelled_by the batch that cancelled it. A
// change is entered pending; it ends applied or cancelled.
//
// Marking a change applied belongs in the unit of work of the pass that applies it: both are
// written or neither, so a change is never applied twice, nor marked without its pass.
//
// Each works on the file where the tax table is open under `tax_table`, inside the store's unit
// of work when one is open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/effective_date.h"
#include "rates/rate_change.h"
#include "rates/store_types.h"

namespace kav::rates {

enum class PendingStatus { Pending, Applied, Cancelled };

struct PendingChange {
  std::int64_t id = 0;
  Date effective;
  RateTarget target;        // names in UTF-8, as typed
  std::string change_text;  // in UTF-8, as typed: "+0.5", "-.25", "7.25"
  std::string entered_by;   // login name
  std::string entered_at;   // UTC stamp
  PendingStatus status = PendingStatus::Pending;
  std::int64_t batch = 0;  // the journal batch, once applied
  std::string closed_by;   // who applied or cancelled it, and when
  std::string closed_at;
};

// "pending", "applied" or "cancelled".
std::string_view status_word(PendingStatus status);

// The change as the update pass takes it.
RateChange change_of(const PendingChange& change);

bool has_pending_table(store::TableStore& store, int tax_table);
// Creates the table and its index unless they are there.
void create_pending_table(store::TableStore& store, int tax_table);
// The step of a file made before (file_versions.h): a TAXpending made before changes kept how
// their review went gets the columns skip_shared and accepted.
void add_review_columns(store::TableStore& store, int tax_table);
// The step of a file made before (file_versions.h): a TAXpending made before zip codes targets
// gets the columns zips, scheduled_by and cancelled_by.
void add_zip_target_columns(store::TableStore& store, int tax_table);

// Enters the change as pending (its id, status, batch and closing are not read), creating the
// table when missing (and a zip codes target's columns); returns its id. Fails, writing
// nothing, when a table of ours in the file is not in our shape (own_tables.h), and when the
// row it made has no number.
std::int64_t add_pending_change(store::TableStore& store, int tax_table,
                                const PendingChange& change);

// Every change in the table, in order of date and then of entry; none without the table.
std::vector<PendingChange> all_pending_changes(store::TableStore& store, int tax_table);
// The changes still pending whose date is on or before the day, in the order they apply: by
// date, then by entry.
std::vector<PendingChange> due_changes(store::TableStore& store, int tax_table, Date day);
// Every change still pending, in the order they apply.
std::vector<PendingChange> open_changes(store::TableStore& store, int tax_table);
std::optional<PendingChange> find_pending_change(store::TableStore& store, int tax_table,
                                                 std::int64_t id);

enum class CancelOutcome { Cancelled, NotFound, AlreadyApplied, AlreadyCancelled };
// Cancels the change if it is still pending; a missing table is not created, and one not in
// our shape (own_tables.h) is not written.
CancelOutcome cancel_pending_change(store::TableStore& store, int tax_table, std::int64_t id,
                                    std::string_view who, std::string_view when);

// Marks a pending change applied by the batch. Throws a Failure when it is no longer pending
// (another run applied or cancelled it), so that the unit of work it is part of is undone.
void mark_applied(store::TableStore& store, int tax_table, std::int64_t id, std::int64_t batch,
                  std::string_view who, std::string_view when);

}  // namespace kav::rates
