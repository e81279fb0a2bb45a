// One zip code's rate in force at the end of a day, worked out without writing anything: from
// the journal for the changes already applied, and by running the pending changes due by then,
// in order, on today's rate for a day after the last applied one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/effective_date.h"
#include "rates/journal.h"
#include "rates/pending_changes.h"
#include "rates/target_match.h"

namespace kav::rates {

// A rate as its tax record holds it, without trailing blanks; none when the zip code has no
// tax record.
using RateText = std::optional<std::string>;

// One journal row of the zip code: the batch that wrote it, the day that batch is in force
// from, and the rate before and after.
struct AppliedRow {
  std::int64_t batch = 0;
  Date in_force;
  RateText old_rate;  // none when the batch added the tax record
  RateText new_rate;  // none when the batch removed it (an undone addition)
};

// The journal's changes of one zip code, as zip_changes gives them newest first, in the order
// their batches were written.
std::vector<AppliedRow> applied_rows(const std::vector<ZipChange>& newest_first);

// What a pending change would do to the zip code's rate.
struct ScheduledStep {
  std::int64_t change = 0;  // the pending change's id
  Date effective;
  RateText old_rate;
  std::string new_rate;
};

// A pending change with its target as the location records hold it, made once for the many zip
// codes it is matched against; the change must stand while it is held.
struct HeldChange {
  explicit HeldChange(const PendingChange& pending) : change(pending), target(pending.target) {}
  const PendingChange& change;
  HeldTarget target;
};
std::vector<HeldChange> held_changes(std::span<const PendingChange> pending);

// The steps of the pending changes, given in the order they apply, that would reach the zip
// code: starting from its rate today, a change whose target takes in one of the zip code's
// location records (a county-at target also by the rate reached so far) changes the rate once,
// exactly as the update pass would.
std::vector<ScheduledStep> scheduled_steps(const RateText& rate_today,
                                           std::span<const LocationRecord> locations,
                                           std::span<const HeldChange> pending);

enum class RateSource {
  BeforeBatch,  // the old rate of the first applied batch in force after the day
  Today,        // nothing applied nor due changes it after the day
  Scheduled,    // the new rate of the last pending change due by the day
};

struct RateOnDay {
  RateText rate;
  RateSource source = RateSource::Today;
  std::int64_t from = 0;  // the batch or the pending change, by the source
};

// The rate at the end of the day. The journal rows are in the order their batches were
// written: the first one in force after the day holds the rate of that day as its old rate.
// Without one, the last scheduled step due by the day, or else today's rate.
RateOnDay rate_as_of(Date day, const RateText& rate_today, std::span<const AppliedRow> journal,
                     std::span<const ScheduledStep> steps);

}  // namespace kav::rates
