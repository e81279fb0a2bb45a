// A progress bar for long imports and exports, drawn on standard error when it is a terminal
// and not at all otherwise, so redirected output holds nothing extra.
#pragma once

#include <cstdint>
#include <string>

#include "rates/work_progress.h"

namespace kav::rate {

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
