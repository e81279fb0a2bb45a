// A pending change as the tests enter it: by a keeper, at one moment.
#pragma once

#include <string>
#include <utility>

#include "rates/pending_changes.h"

namespace kav::test {

inline kav::rates::PendingChange pending_entry(kav::rates::Date effective,
                                               kav::rates::RateTarget target, std::string change,
                                               std::int64_t id = 0) {
  kav::rates::PendingChange entry;
  entry.id = id;
  entry.effective = effective;
  entry.target = std::move(target);
  entry.change_text = std::move(change);
  entry.entered_by = "keeper";
  entry.entered_at = "2026-12-24T01:00:00Z";
  return entry;
}

}  // namespace kav::test
