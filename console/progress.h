// Progress of long work as the console shows it: rows at fixed places that each report
// replaces. The console asks for their text only when it sends them, so a report costs what
// the reader sees: on a terminal the rows as they stand at each flush of the output, in
// redirected output a line each at each step the work names (and at the end).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kav::console {

struct ProgressRow {
  int row;
  int column;
  std::string text;
};

class ProgressRows {
 public:
  virtual ~ProgressRows() = default;
  // The rows as they stand now, one entry each, into `rows` (its storage reused).
  virtual void current(std::vector<ProgressRow>& rows) const = 0;
};

// A report that names no step: redirected output gets its rows at the end only.
inline constexpr std::int64_t kNoStep = std::numeric_limits<std::int64_t>::min();

}  // namespace kav::console
