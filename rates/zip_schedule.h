// The rates the states' files give zip codes on days ahead, kept as scheduled changes of zip
// codes targets (pending_changes.h): one change a day, state and new rate, of the zip codes that
// take that rate that day. Each change names the batch that scheduled it (TAXpending's
// scheduled_by), an import's, so that the undo of the batch cancels what it scheduled; the
// changes an import replaces name it as the batch that cancelled them (cancelled_by), so that
// its undo makes them pending again. Each works inside the caller's unit of work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rates/parts_ahead.h"
#include "rates/store_types.h"

namespace kav::rates {

struct DaySchedule {
  // For each of the days, the ids of its changes, in the order they apply.
  std::vector<std::vector<std::int64_t>> days;
  // The changes still pending of the states that the days' changes replaced.
  std::vector<std::int64_t> cancelled;
  // The days' changes were pending already, and nothing was written.
  bool kept = false;
};

// Schedules the days' changes for the batch, in place of the zip codes changes still pending of
// the states (FIPS numbers); when those are the very changes the days give, they are kept.
DaySchedule schedule_days(store::TableStore& store, int tax_table, std::int64_t batch,
                          const std::vector<int>& states, const std::vector<PartsAhead>& days,
                          const std::string& who, const std::string& when);

// Whether an undo of the batch has a schedule to take back: changes it scheduled still pending,
// or changes it cancelled.
bool has_schedule_of(store::TableStore& store, int tax_table, std::int64_t batch);

// In the unit of work of the undo of `undone`, whose batch is `undo`: the changes `undone`
// scheduled that are still pending are cancelled by `undo`, and the changes it cancelled are
// pending again, scheduled by `undo` (so that its own undo takes them back), unless their state
// has zip codes changes pending by then (a later import's). The ids cancelled and made pending,
// in order.
struct ScheduleTakenBack {
  std::vector<std::int64_t> cancelled;
  std::vector<std::int64_t> reopened;
};
// What take_back_schedule would cancel and make pending again, writing nothing: an undo's dry
// run says it.
ScheduleTakenBack schedule_taken_back(store::TableStore& store, int tax_table, std::int64_t undone);
ScheduleTakenBack take_back_schedule(store::TableStore& store, int tax_table, std::int64_t undone,
                                     std::int64_t undo, const std::string& who,
                                     const std::string& when);

}  // namespace kav::rates
