// A progress bar for long imports and exports, drawn on standard error when it is a terminal
// and not at all otherwise, so redirected output holds nothing extra.
#pragma once

#include <cstdint>
#include <string>

#include "rates/work_progress.h"

namespace kav::rate {

// The widest line the bar draws: one column short of an 80-column terminal, whose last column
// would wrap the line and scroll the screen at each draw.
inline constexpr std::size_t kProgressColumns = 79;

// "Reading rates.csv [#########                     ]  30%": `what` with every control
// character shown as "?" and a long one cut in the middle with "...", so that the line takes
// at most kProgressColumns columns whatever characters it holds.
std::string progress_line(const std::string& what, int percent);

class ProgressBar : public rates::WorkProgress {
 public:
  // `what` stands before the bar: "Reading rates.csv".
  explicit ProgressBar(std::string what);
  // Clears the bar's line.
  ~ProgressBar() override;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void advanced(std::uint64_t done, std::uint64_t total) override;

 private:
  std::string what_;
  bool shown_;
  int percent_ = -1;
};

}  // namespace kav::rate
