// A progress bar for long imports and exports, drawn on standard error when it is a terminal
// and not at all otherwise, so redirected output holds nothing extra. Without a total (a pipe,
// standard input) it counts the megabytes done instead.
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
  void draw(std::uint64_t figure, const std::string& text);

  std::string what_;
  bool shown_;
  // The figure drawn last, a percent or megabytes; drawn again only when it changes, so a
  // million rows make a hundred draws.
  std::int64_t figure_ = -1;
};

}  // namespace kav::rate
