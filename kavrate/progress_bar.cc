#include "kavrate/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace kav::rate {

namespace {

constexpr int kBarWidth = 30;
constexpr std::uint64_t kMegabyte = 1024 * 1024;

}  // namespace

ProgressBar::ProgressBar(std::string what)
    : what_(std::move(what)), shown_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  if (shown_ && figure_ >= 0) std::fputs("\r\033[K", stderr);
}

void ProgressBar::advanced(std::uint64_t done, std::uint64_t total) {
  if (!shown_) return;
  if (total == 0) {
    const std::uint64_t megabytes = done / kMegabyte;
    draw(megabytes, std::to_string(megabytes) + " MB");
    return;
  }
  const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
  const int filled = percent * kBarWidth / 100;
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", percent);
  draw(static_cast<std::uint64_t>(percent),
       "[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " + figure);
}

void ProgressBar::draw(std::uint64_t figure, const std::string& text) {
  if (static_cast<std::int64_t>(figure) == figure_) return;
  figure_ = static_cast<std::int64_t>(figure);
  std::fprintf(stderr, "\r%s %s", what_.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace kav::rate
