// How far a long import or export has come, kept apart from how it is shown: a progress bar
// on a terminal implements it, nothing does when the output is redirected.
#pragma once

#include <cstdint>

namespace kav::rates {

class WorkProgress {
 public:
  virtual ~WorkProgress() = default;
  // done of total (bytes of a file read, rows written); called often, so cheap to ignore.
  virtual void advanced(std::uint64_t done, std::uint64_t total) = 0;
};

}  // namespace kav::rates
