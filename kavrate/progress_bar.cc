#include "kavrate/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace kav::rate {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(std::string what)
    : what_(std::move(what)), shown_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  if (shown_ && percent_ >= 0) std::fputs("\r\033[K", stderr);
}

void ProgressBar::advanced(std::uint64_t done, std::uint64_t total) {
  if (!shown_ || total == 0) return;
  const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
  // Drawn again only when the figure changes: a million rows make a hundred draws.
  if (percent == percent_) return;
  percent_ = percent;
  const int filled = percent * kBarWidth / 100;
  std::fprintf(stderr, "\r%s [%s%s] %3d%%", what_.c_str(), std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, ' ').c_str(), percent);
  std::fflush(stderr);
}

}  // namespace kav::rate
