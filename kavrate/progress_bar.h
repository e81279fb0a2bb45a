// A progress bar for long imports and exports, drawn on standard error when it is a terminal
// and not at all otherwise, so redirected output holds nothing extra. Without a total (a pipe,
// standard input) it counts the megabytes done instead. Without a total (a pipe,
// standard input) it counts the megabytes done instead.
#pragma once

#include <cstdint>
#include <string>

#include "rates/work_progress.h"

namespace kav::kavrate {

// The widest line the bar draws: one column short of an 80-column terminal, whose last column
// would wrap the line and scroll the screen at each draw.
inline constexpr std::size_t kProgressColumns = 79;

// "Reading rates.csv [#########                     ]  30%": `what` with every control
// character shown as "?" and a long one cut in the middle with "...", so that the line takes
// at most kProgressColumns columns whatever characters it holds.
std::string progress_line(const std::string& what, int percent);

// "Reading standard input 12 MB": for a reading whose size is not known (a pipe, standard
// input), the megabytes done, `what` shown as progress_line shows it.
std::string progress_line_of_bytes(const std::string& what, std::uint64_t bytes);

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

}  // namespace kav::kavrate
