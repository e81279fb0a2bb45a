// The rebuild of both tables' indexes: the set's deletes, then its creates, as one unit of work
// over both files. A failing create or a break undoes the whole rebuild, so no table is left
// with fewer indexes than it had. An index a table lacks is not deleted, so a damaged or empty
// set is made whole instead of stopping half-way.
#pragma once

#include <cstddef>

#include "rates/rate_files.h"

namespace kav::rates {

// What the rebuild tells as it goes, and where it may be broken off (by throwing).
class RebuildProgress {
 public:
  virtual ~RebuildProgress() = default;
  // Before each delete.
  virtual void deleting() = 0;
  // Before each create, `step` counted from 1 of `steps`.
  virtual void creating(std::size_t step, std::size_t steps) = 0;
};

void rebuild_indexes(RateFiles& files, RebuildProgress& progress);

}  // namespace kav::rates
