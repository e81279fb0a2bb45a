#include "kavrate/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

namespace kav::kavrate {

namespace {

constexpr std::size_t kBarWidth = 30;
// " [" + the bar + "] " + "100%"
constexpr std::size_t kAfterWhat = 2 + kBarWidth + 2 + 4;
constexpr std::size_t kWhatColumns = kProgressColumns - kAfterWhat;
constexpr std::string_view kCut = "...";
constexpr std::size_t kKeptHead = 12;
constexpr std::uint64_t kMegabyte = 1024 * 1024;

// One character as the terminal shows it, with the columns it may take.
struct Shown {
  std::string text;
  std::size_t columns;
};

// The bytes of UTF-8 that follow a lead byte, or -1 for a byte that leads nothing.
int following(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// Printable ASCII as it is; a control character, C1 ones among them, and a byte that is not
// UTF-8 as "?"; any other character at two columns, the most a wide one takes.
std::vector<Shown> characters(const std::string& text) {
  std::vector<Shown> shown;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back({std::string(1, text[i]), 1});
      ++i;
      continue;
    }
    const int more = byte < 0x80 ? -1 : following(byte);
    bool whole = more > 0 && i + static_cast<std::size_t>(more) < text.size();
    for (int k = 1; whole && k <= more; ++k)
      whole = (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
    if (!whole) {
      shown.push_back({"?", 1});
      ++i;
      continue;
    }
    // U+0080 to U+009F are the C1 controls: C2 80 to C2 9F.
    const bool control = byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    const std::size_t length = static_cast<std::size_t>(more) + 1;
    shown.push_back(control ? Shown{"?", 1} : Shown{text.substr(i, length), 2});
    i += length;
  }
  return shown;
}

std::string fitted(const std::string& what) {
  const std::vector<Shown> shown = characters(what);
  std::size_t columns = 0;
  for (const auto& c : shown) columns += c.columns;
  std::string text;
  if (columns <= kWhatColumns) {
    for (const auto& c : shown) text += c.text;
    return text;
  }
  // The head ("Reading /srv/") and as much of the tail (the file's name) as fits.
  std::size_t head = 0;
  std::size_t used = 0;
  while (head < shown.size() && used + shown[head].columns <= kKeptHead)
    used += shown[head++].columns;
  std::size_t tail = shown.size();
  std::size_t room = kWhatColumns - used - kCut.size();
  while (tail > head && shown[tail - 1].columns <= room) room -= shown[--tail].columns;
  for (std::size_t i = 0; i < head; ++i) text += shown[i].text;
  text += kCut;
  for (std::size_t i = tail; i < shown.size(); ++i) text += shown[i].text;
  return text;
}

}  // namespace

std::string progress_line(const std::string& what, int percent) {
  const auto filled = static_cast<std::size_t>(percent) * kBarWidth / 100;
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", percent);
  return fitted(what) + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') +
         "] " + figure;
}

std::string progress_line_of_bytes(const std::string& what, std::uint64_t bytes) {
  return fitted(what) + " " + std::to_string(bytes / kMegabyte) + " MB";
}

ProgressBar::ProgressBar(std::string what)
    : what_(std::move(what)), shown_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  if (shown_ && figure_ >= 0) std::fputs("\r\033[K", stderr);
}

void ProgressBar::advanced(std::uint64_t done, std::uint64_t total) {
  if (!shown_) return;
  // Drawn again only when the figure changes: a million rows make a hundred draws.
  if (total == 0) {
    const auto megabytes = static_cast<std::int64_t>(done / kMegabyte);
    if (megabytes == figure_) return;
    figure_ = megabytes;
    std::fputs(("\r" + progress_line_of_bytes(what_, done)).c_str(), stderr);
  } else {
    const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == figure_) return;
    figure_ = percent;
    std::fputs(("\r" + progress_line(what_, percent)).c_str(), stderr);
  }
  std::fflush(stderr);
}

}  // namespace kav::kavrate
